import {
  useId, useLayoutEffect, useRef, useState,
  type KeyboardEvent, type Ref, type TextareaHTMLAttributes,
} from "react";
import { active_reference_query, insert_reference } from "../../attachments/reference_query";
import { use_language } from "../../i18n/LanguageProvider";
import type { WorkspaceEntry } from "../../shell/native_records";
import { class_names } from "../ui";
import { ATTACHMENT_TEXTS as T } from "./attachment_texts";
import { FileKindIcon } from "./FileKindIcon";
import { use_reference_search } from "./use_reference_search";
import "./attachments.css";

type TextAreaProps = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value" | "onChange" | "defaultValue">;

export interface WorkspaceReferenceInputProps extends TextAreaProps {
  readonly value: string;
  readonly onValueChange: (value: string) => void;
  readonly directories: readonly string[];
  readonly ref?: Ref<HTMLTextAreaElement>;
}

function assign_ref<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === "function") ref(value);
  else if (ref) ref.current = value;
}

// An input method still composing owns the keys.
const composing = (event: KeyboardEvent) => event.nativeEvent.isComposing || event.keyCode === 229;

const last_segment = (path: string) => path.replace(/\/+$/, "").split("/").pop() || path;

function EntryRow({ entry, several_roots }: { entry: WorkspaceEntry; several_roots: boolean }) {
  return (
    <>
      <FileKindIcon name={entry.name} folder={entry.kind === "folder"} />
      <span className="reference-entry-name">{entry.name}</span>
      <span className="reference-entry-path">{entry.relativePath === entry.name ? entry.root : entry.relativePath}</span>
      {several_roots && <span className="reference-entry-root">{last_segment(entry.root)}</span>}
    </>
  );
}

// A text area in which "@" and part of a path lists matching files and
// folders of the working directories; choosing one inserts its path.
export function WorkspaceReferenceInput(props: WorkspaceReferenceInputProps) {
  const { value, onValueChange, directories, ref, onKeyDown, onBlur, onSelect, disabled, ...area_props } = props;
  const { pick_text: pick, failure_message } = use_language();
  const list_id = useId();
  const area = useRef<HTMLTextAreaElement | null>(null);
  const [caret, set_caret] = useState<number | null>(null);
  const [dismissed, set_dismissed] = useState(false);
  const restore_caret = useRef<{ text: string; caret: number } | null>(null);

  const query = disabled || caret === null ? null : active_reference_query(value, caret);
  const open = query !== null && !dismissed;
  const search = use_reference_search(directories, open ? query.query : null);
  const entries = open && search.status === "done" ? search.result.entries : [];
  const [cursor, set_cursor] = useState<{ of: readonly WorkspaceEntry[]; index: number } | null>(null);
  const highlighted = entries.length === 0 ? null : cursor?.of === entries ? cursor.index : 0;

  useLayoutEffect(() => {
    const pending = restore_caret.current;
    const element = area.current;
    if (pending === null || element === null || element.value !== pending.text) return;
    restore_caret.current = null;
    element.focus();
    element.setSelectionRange(pending.caret, pending.caret);
  });

  const insert = (entry: WorkspaceEntry) => {
    if (query === null) return;
    const next = insert_reference(value, query, entry.path);
    restore_caret.current = next;
    set_caret(next.caret);
    onValueChange(next.text);
  };

  const handle_key = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (open && !composing(event)) {
      const plain = !event.metaKey && !event.ctrlKey && !event.shiftKey;
      if ((event.key === "ArrowDown" || event.key === "ArrowUp") && highlighted !== null) {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        set_cursor({ of: entries, index: (highlighted + step + entries.length) % entries.length });
        return;
      }
      if ((event.key === "Enter" || event.key === "Tab") && plain) {
        if (highlighted !== null) {
          event.preventDefault();
          insert(entries[highlighted]);
          return;
        }
        // Enter never sends while the picker is open.
        if (event.key === "Enter") {
          event.preventDefault();
          return;
        }
      }
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        set_dismissed(true);
        return;
      }
    }
    onKeyDown?.(event);
  };

  let status: string | null = null;
  if (open) {
    if (directories.length === 0) status = pick(T.no_directories);
    else if (search.status === "failed") status = failure_message(search.error);
    else if (search.status !== "done") status = pick(T.finding);
    else if (entries.length === 0) status = pick(T.no_matches);
  }
  const option_id = (index: number) => `${list_id}-${index}`;

  return (
    <div className="reference-input">
      {open && (
        <div className="reference-picker">
          <ul id={list_id} role="listbox" aria-label={pick(T.picker)} onMouseDown={(event) => event.preventDefault()}>
            {entries.map((entry, index) => (
              <li
                key={entry.path}
                id={option_id(index)}
                role="option"
                aria-selected={index === highlighted}
                className="reference-entry"
                onClick={() => insert(entry)}
              >
                <EntryRow entry={entry} several_roots={directories.length > 1} />
              </li>
            ))}
          </ul>
          {status !== null && <p className="reference-status" role="status">{status}</p>}
          {search.status === "done" && search.result.truncated && (
            <p className="reference-status">{pick(T.truncated)}</p>
          )}
        </div>
      )}
      <textarea
        {...area_props}
        className={class_names("ui-control", "ui-textarea", area_props.className)}
        ref={(element) => {
          area.current = element;
          assign_ref(ref, element);
        }}
        value={value}
        disabled={disabled}
        aria-autocomplete="list"
        aria-controls={open ? list_id : undefined}
        aria-activedescendant={open && highlighted !== null ? option_id(highlighted) : undefined}
        onChange={(event) => {
          set_dismissed(false);
          set_caret(event.target.selectionStart);
          onValueChange(event.target.value);
        }}
        onSelect={(event) => {
          set_caret(event.currentTarget.selectionStart);
          onSelect?.(event);
        }}
        onKeyDown={handle_key}
        onBlur={(event) => {
          set_dismissed(true);
          onBlur?.(event);
        }}
      />
    </div>
  );
}
