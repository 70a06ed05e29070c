import { useLayoutEffect, useRef } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { WorkspaceReferenceInput } from "../attachments/WorkspaceReferenceInput";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

const MIN_HEIGHT_PX = 40;
const MAX_HEIGHT_PX = 160;

interface Props {
  readonly demo: boolean;
  readonly past: boolean;
  readonly text: string;
  // Where the text's "@" references are looked up.
  readonly directories: readonly string[];
  readonly onTextChange: (text: string) => void;
  readonly onCreateRealTask?: () => void;
  readonly onReturnToLatest: () => void;
}

// The notices above the send box and its text area, whose height follows
// its content between 40 and 160 px.
export function SendArea({ demo, past, text, directories, onTextChange, onCreateRealTask, onReturnToLatest }: Props) {
  const { pick_text: pick } = useLanguage();
  const area = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const element = area.current;
    if (element === null) return;
    element.style.height = "auto";
    element.style.height = `${Math.min(MAX_HEIGHT_PX, Math.max(MIN_HEIGHT_PX, element.scrollHeight))}px`;
  }, [text]);
  const placeholder = demo ? T.placeholder_demo : past ? T.placeholder_past : T.placeholder;
  return (
    <div className="send-area">
      {demo && (
        <div className="send-notice" role="note">
          <span>{pick(T.demo_notice)}</span>
          <button type="button" onClick={onCreateRealTask} disabled={onCreateRealTask === undefined}>{pick(T.create_real_task)}</button>
        </div>
      )}
      {!demo && past && (
        <div className="send-notice" role="note">
          <span>{pick(T.past_notice)}</span>
          <button type="button" onClick={onReturnToLatest}>{pick(T.return_to_latest)}</button>
        </div>
      )}
      <WorkspaceReferenceInput
        ref={area}
        className="send-text"
        value={text}
        onValueChange={onTextChange}
        directories={directories}
        placeholder={pick(placeholder)}
        aria-label={pick(placeholder)}
        disabled={demo || past}
        rows={1}
      />
    </div>
  );
}
