import { memo, useCallback, useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { append_attachment_paragraph, is_image_attachment } from "../../attachments/paragraph";
import { use_language } from "../../i18n/LanguageProvider";
import { can_steer_recipients, steer_is_follow_up } from "../../runs/capabilities";
import { send_box_state, send_recipient } from "../../runs/send_box";
import type { TaskRecord } from "../../state";
import type { SendDraft } from "../../runs/send_draft";
import type { SendDrafts } from "../../store/send_drafts";
import { use_send_draft } from "../../store/use_workspace_store";
import { AttachmentThumbnail } from "../attachments/AttachmentThumbnail";
import { ATTACHMENT_TEXTS } from "../attachments/attachment_texts";
import { FileKindIcon } from "../attachments/FileKindIcon";
import { WorkspaceReferenceInput } from "../attachments/WorkspaceReferenceInput";
import { use_run_actions } from "../runs/run_actions";
import { RUN_VIEW_TEXTS as R } from "../runs/run_texts";
import { Button, CloseIcon, IconButton } from "../ui";
import { use_live_task } from "./live_task";
import { same_items } from "./use_kept";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

const MIN_HEIGHT_PX = 40;
const MAX_HEIGHT_PX = 160;

interface Props {
  readonly task: TaskRecord;
  readonly past: boolean;
  // Where the box's text and attachments wait while the box is gone.
  readonly drafts: SendDrafts;
  // A member id or "all".
  readonly recipient: string;
  // Where the text's "@" references are looked up.
  readonly directories: readonly string[];
  readonly onCreateRealTask?: () => void;
  readonly onReturnToLatest: () => void;
}

// An input method is composing: Enter belongs to it.
function composing(event: KeyboardEvent): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

// The notices above the send box, its text area (its height follows its
// content between 40 and 160 px), the attachments, the button and its hint.
function SendAreaView({ task, past, drafts, recipient, directories, onCreateRealTask, onReturnToLatest }: Props) {
  const { pick_text: pick, failure_message, language } = use_language();
  const actions = use_run_actions();
  const area = useRef<HTMLTextAreaElement>(null);
  const task_id = task.id;
  const draft = use_send_draft(drafts, task_id);
  // What is under way and its failure wait with the draft, so a box drawn
  // again while a send is answered still shows it and does not send twice.
  const { text, attachments, added, pastes, sending, error } = draft;
  const change_text = useCallback((value: string) => drafts.set_text(task_id, value), [drafts, task_id]);
  useLayoutEffect(() => {
    const element = area.current;
    if (element === null) return;
    element.style.height = "auto";
    element.style.height = `${Math.min(MAX_HEIGHT_PX, Math.max(MIN_HEIGHT_PX, element.scrollHeight))}px`;
  }, [text]);
  const demo = task.demo === true;
  const state = send_box_state({
    task, past, recipient: send_recipient(task, recipient), sending, pasting: pastes > 0, text, attachments: attachments.length,
  });

  const send = () => {
    if (state.sendDisabled || actions === null) return;
    const to = send_recipient(task, recipient);
    const deliver = (sent: SendDraft) => actions.send(append_attachment_paragraph(sent.text, sent.attachments, language), to);
    void drafts.send(task_id, deliver, failure_message);
  };

  const on_key_down = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey) || composing(event)) return;
    event.preventDefault();
    send();
  };

  const on_paste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (actions === null) return;
    const files = [...event.clipboardData.files];
    if (files.length === 0 && !actions.desktop) return;
    event.preventDefault();
    const plain = event.clipboardData.getData("text/plain");
    const { selectionStart: start, selectionEnd: end } = event.currentTarget;
    void drafts.paste(task_id, () => actions.read_paste(files), (found) => {
      // Read from the drafts, as they are after any change since the paste began.
      if (found.length === 0) {
        if (plain === "") return;
        const current = drafts.get(task_id).text;
        drafts.set_text(task_id, current.slice(0, start) + plain + current.slice(end));
        return;
      }
      drafts.add_attachments(task_id, found);
    }, failure_message);
  };

  const remove = (id: string) => drafts.remove_attachment(task_id, id);
  const images = attachments.filter(is_image_attachment);
  const files = attachments.filter((each) => !is_image_attachment(each));
  const status = pastes > 0
    ? pick(R.adding_attachments)
    : added > 0 ? String(added) + pick(added === 1 ? R.attachment_added : R.attachments_added) : null;

  return (
    <div className="send-area">
      {demo && (
        <div className="send-notice" role="note">
          <span>{pick(T.demo_notice)}</span>
          <Button size="sm" variant="primary" onClick={onCreateRealTask} disabled={onCreateRealTask === undefined}>{pick(T.create_real_task)}</Button>
        </div>
      )}
      {!demo && past && (
        <div className="send-notice" role="note">
          <span>{pick(T.past_notice)}</span>
          <Button size="sm" onClick={onReturnToLatest}>{pick(T.return_to_latest)}</Button>
        </div>
      )}
      {error !== "" && (
        <div className="send-error" role="alert">
          <span>{error}</span>
          <Button size="sm" variant="ghost" onClick={() => drafts.dismiss_error(task_id)}>{pick(T.dismiss_send_error)}</Button>
        </div>
      )}
      {attachments.length > 0 && (
        <div className="send-attachments">
          {images.map((each) => <AttachmentThumbnail key={each.id} file={each} compact onRemove={() => remove(each.id)} />)}
          {files.map((each) => (
            <span key={each.id} className="send-file" title={each.path}>
              <FileKindIcon name={each.name} />
              <span>{each.name}</span>
              <IconButton
                size="sm"
                label={pick(ATTACHMENT_TEXTS.remove_attachment) + each.name}
                icon={<CloseIcon size={14} aria-hidden="true" />}
                onClick={() => remove(each.id)}
              />
            </span>
          ))}
        </div>
      )}
      <WorkspaceReferenceInput
        ref={area}
        className="send-text"
        value={text}
        onValueChange={change_text}
        directories={directories}
        placeholder={pick(state.placeholder)}
        aria-label={pick(state.placeholder)}
        disabled={state.areaDisabled}
        rows={1}
        onKeyDown={on_key_down}
        onPaste={on_paste}
      />
      <div className="send-footer">
        {status !== null && <span className="send-status" role="status">{status}</span>}
        {state.hint !== undefined && <span className="send-hint">{pick(state.hint)}</span>}
        {!state.areaDisabled && <span className="send-keys">{pick(T.send_keys)}</span>}
        <Button
          variant="primary"
          className="send-button"
          disabled={state.sendDisabled || actions === null}
          title={state.reason === undefined ? undefined : pick(state.reason)}
          onClick={send}
        >
          {pick(state.label)}
        </Button>
        {state.reason !== undefined && <span className="send-reason">{pick(state.reason)}</span>}
      </div>
    </div>
  );
}

// What the box shows of its task: the members, the mode, whether the task is
// the demo, and which running members take messages and how.
function shows_same_task(before: TaskRecord, after: TaskRecord, recipient: string): boolean {
  if (before === after) return true;
  if (before.id !== after.id || before.demo !== after.demo || before.mode !== after.mode
    || before.members !== after.members || before.runs !== after.runs) return false;
  const to = send_recipient(after, recipient);
  return can_steer_recipients(before, to) === can_steer_recipients(after, to) && steer_is_follow_up(before, to) === steer_is_follow_up(after, to);
}

// A live event makes a new task record (its events and messages) without
// changing what the box shows: the box is then left alone.
export const SendArea = memo(SendAreaView, (before, after) => {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)] as (keyof Props)[]);
  for (const key of keys) {
    if (key !== "task" && key !== "directories" && before[key] !== after[key]) return false;
  }
  return same_items(before.directories, after.directories) && shows_same_task(before.task, after.task, after.recipient);
});

// The send box of the task as it is now: the frame above may pass the task's
// outline while live events add output, and what the running members take
// comes with that output. A record that changes nothing the box shows is
// not taken, so a streaming run does not draw the box on every frame.
export function LiveSendArea(props: Props) {
  const { recipient } = props;
  const same = useCallback((shown: TaskRecord, next: TaskRecord) => shows_same_task(shown, next, recipient), [recipient]);
  return <SendArea {...props} task={use_live_task(props.task, same)} />;
}
