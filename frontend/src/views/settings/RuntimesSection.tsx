import { useEffect, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { SetupGuideRequest } from "../../navigation";
import type { RuntimeConfig, WorkspaceSnapshot } from "../../state";
import { AddIcon, Badge, Button, class_names, scroll_within, type BadgeTone } from "../ui";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { AddRuntimeDialog } from "./AddRuntimeDialog";
import { RuntimeDetail } from "./RuntimeDetail";
import { RUNTIME_TEXTS as T } from "./runtime_texts";
import type { ProbeCheckState } from "./use_probe_checks";
import { SearchField } from "./SearchField";
import { SettingsSection } from "./SettingsSection";
import type { SettingsDraftState } from "./use_settings_draft";

function runtime_state(runtime: RuntimeConfig): { text: keyof typeof T; tone: BadgeTone } {
  if (!runtime.enabled) return { text: "state_disabled", tone: "neutral" };
  return runtime.executable.trim() === "" ? { text: "state_path_needed", tone: "warning" } : { text: "state_ready", tone: "success" };
}

interface Props {
  readonly state: SettingsDraftState;
  readonly probes: ProbeCheckState;
  readonly snapshot: WorkspaceSnapshot;
  readonly selected: string | null;
  readonly onSelect: (runtime_id: string) => void;
  readonly guide: SetupGuideRequest["section"] | null;
}

// The registered runtimes, searchable by name, beside the one chosen.
export function RuntimesSection({ state, probes, snapshot, selected, onSelect, guide }: Props) {
  const { pick_text: pick } = use_language();
  const [query, set_query] = useState("");
  const [adding, set_adding] = useState(false);
  const { runtimes } = state.draft.settings;
  const needle = query.trim().toLowerCase();
  const listed = needle === "" ? runtimes : runtimes.filter((runtime) => runtime.name.toLowerCase().includes(needle));
  const shown = runtimes.find((runtime) => runtime.id === selected) ?? runtimes[0];
  const enabled = runtimes.filter((runtime) => runtime.enabled).length;
  // The chosen runtime's row stays in sight in its list (one just added comes last).
  const rows = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const row = rows.current?.querySelector<HTMLElement>(".settings-runtime-row[aria-current=true]");
    if (rows.current && row) scroll_within(rows.current, row);
  }, [shown?.id]);
  return (
    <SettingsSection className="settings-runtimes" title={pick(T.title)} lead={pick(T.lead)}>
      <div className="settings-runtimes-body">
        <div className="settings-runtime-list">
          <SearchField label={pick(T.search)} value={query} onChange={set_query} />
          <p className="settings-totals settings-muted">
            {pick(T.totals).replace("{registered}", String(runtimes.length)).replace("{enabled}", String(enabled))}
          </p>
          <ul className="settings-runtime-rows" ref={rows}>
            {listed.map((runtime) => {
              const view = runtime_state(runtime);
              return (
                <li key={runtime.id}>
                  <button type="button" className={class_names("settings-runtime-row", runtime.id === shown?.id && "settings-runtime-row-shown")}
                    data-runtime-id={runtime.id} aria-current={runtime.id === shown?.id ? "true" : undefined} onClick={() => onSelect(runtime.id)}>
                    <RuntimeLogo runtimeId={runtime.id} adapter={runtime.adapter} />
                    <span className="settings-runtime-name">{runtime.name.trim() === "" ? runtime.id : runtime.name}</span>
                    <Badge tone={view.tone}>{pick(T[view.text])}</Badge>
                  </button>
                </li>
              );
            })}
          </ul>
          {listed.length === 0 && <p className="settings-muted">{pick(T.no_match)}</p>}
          <Button className="settings-add-runtime" onClick={() => set_adding(true)}>
            <AddIcon aria-hidden="true" size={16} />
            {pick(T.add_runtime)}
          </Button>
        </div>
        {shown !== undefined && <RuntimeDetail key={shown.id} runtime={shown} state={state} probes={probes} snapshot={snapshot} guide={guide} />}
      </div>
      {adding && (
        <AddRuntimeDialog onClose={() => set_adding(false)} onAdded={(id) => {
          set_adding(false);
          onSelect(id);
        }} state={state} />
      )}
    </SettingsSection>
  );
}
