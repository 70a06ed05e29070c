import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { list_fonts } from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import type { AppearancePatch } from "../../store/appearance_saves";
import { font_choices, font_stack, sanitize_font_name } from "../../theme/fonts";
import { Button, scroll_within, TextInput } from "../ui";
import { APPEARANCE_TEXTS as T } from "./appearance_texts";

type FontList = { kind: "loading" } | { kind: "ready"; names: readonly string[] } | { kind: "failed"; message: string };

// The installed families, read again on "Refresh"; only the latest read counts.
function use_font_list(): [FontList, () => void] {
  const { failure_message } = use_language();
  const [list, set_list] = useState<FontList>({ kind: "loading" });
  const request = useRef(0);
  const load = useCallback(() => {
    const mine = ++request.current;
    set_list({ kind: "loading" });
    list_fonts().then(
      (names) => mine === request.current && set_list({ kind: "ready", names }),
      (error: unknown) => mine === request.current && set_list({ kind: "failed", message: failure_message(error) }),
    );
  }, [failure_message]);
  useEffect(load, [load]);
  return [list, load];
}

// The interface font: a searchable list whose first entry is the app's
// default, the list's state, and a preview in the chosen font. The list is
// one Tab stop: the arrows, Home and End choose the font.
export function FontControls({ current, onChange }: { current: unknown; onChange: (patch: AppearancePatch) => void }) {
  const { pick_text: pick } = use_language();
  const [list, refresh] = use_font_list();
  const [query, set_query] = useState("");
  const chosen = sanitize_font_name(current);
  const installed = list.kind === "ready" ? list.names : [];
  const choices = useMemo(() => font_choices(installed, chosen), [installed, chosen]);
  const needle = query.trim().toLocaleLowerCase();
  const shown = needle === "" ? choices : choices.filter((name) => name.toLocaleLowerCase().includes(needle));
  const known = useMemo(() => font_choices(installed, ""), [installed]);
  const missing = list.kind === "ready" && is_native_shell && chosen !== "" && !known.includes(chosen);
  const choose = (name: string) => name !== chosen && onChange({ fontFamily: name === "" ? undefined : name });
  // The entries in order, the default ("") first while nothing is searched.
  const names = needle === "" ? ["", ...shown] : shown;
  const at = names.indexOf(chosen);
  const list_id = useId();
  const option_id = (index: number) => `${list_id}-${index}`;
  // The chosen entry stays in sight in the list as the arrows move it; the page around it stays where it is.
  const listbox = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const entry = at >= 0 ? document.getElementById(`${list_id}-${at}`) : null;
    if (listbox.current !== null && entry !== null) scroll_within(listbox.current, entry);
  }, [at, list_id]);
  const on_key = (event: KeyboardEvent) => {
    const last = names.length - 1;
    const to = { ArrowDown: Math.min(at + 1, last), ArrowUp: Math.max(at - 1, 0), Home: 0, End: last }[event.key];
    if (to === undefined || last < 0) return;
    event.preventDefault();
    choose(names[to]);
  };
  const entry = (name: string, label: string, index: number) => (
    <li key={name === "" ? "\u0000default" : name} id={option_id(index)} role="option" aria-selected={name === chosen} data-font={name}
      className="appearance-font" onClick={() => choose(name)}>
      {label}
    </li>
  );
  return (
    <div className="appearance-row appearance-fonts" data-setting="font" data-state={list.kind}>
      <span className="appearance-label" id="appearance-font">{pick(T.font)}</span>
      <div className="appearance-font-tools">
        <TextInput type="search" value={query} placeholder={pick(T.search_fonts)} aria-label={pick(T.search_fonts)}
          onChange={(event) => set_query(event.currentTarget.value)} />
        <Button size="sm" onClick={refresh} disabled={list.kind === "loading"}>{pick(T.refresh)}</Button>
      </div>
      <ul className="appearance-font-list" ref={listbox} role="listbox" aria-labelledby="appearance-font" tabIndex={0}
        aria-activedescendant={at >= 0 ? option_id(at) : undefined} onKeyDown={on_key}>
        {names.map((name, index) => entry(name, name === "" ? pick(T.default_font) : name, index))}
      </ul>
      {shown.length === 0 && needle !== "" && <p className="appearance-font-empty" role="status">{pick(T.no_fonts)}</p>}
      <p className="appearance-status appearance-font-status">
        {list.kind === "loading" && pick(T.loading_fonts)}
        {list.kind === "ready" && (is_native_shell ? `${pick(T.system_fonts)} ${known.length}` : pick(T.preview_fonts))}
        {list.kind === "failed" && pick(T.fonts_failed) + list.message + pick(T.fonts_failed_end)}
      </p>
      {missing && <p className="appearance-error" role="alert">{pick(T.font_missing)}</p>}
      <p className="appearance-help">{pick(T.font_help)}</p>
      <div className="appearance-font-preview" style={{ fontFamily: font_stack(chosen) }}>
        <p>{pick(T.sample_goal)}</p>
        <p>{pick(T.sample_latin)}</p>
        <p>{pick(T.sample_runtime) + pick(T.sample_model) + " · 0123456789"}</p>
        <p className="appearance-help">{pick(T.sample_help)}</p>
      </div>
    </div>
  );
}
