import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import {
  ASSISTANT_TEXTS, assistant_conversation, assistant_panel_state, assistant_task_of, composer_mode, exploration_runtime, invocation_details, retry_input,
  with_assistant, type AssistantPanelState, type AssistantPhase,
} from "../../assistant";
import { update_goal } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import { pending_permission_requests } from "../../runs/permission_requests";
import { is_runtime_usable } from "../../runtimes/permissions";
import type { Goal, WorkspaceSnapshot } from "../../state";
import { use_assistant_operations, use_run_operations, use_workspace_operations } from "../../store/use_workspace_store";
import { ApprovalList } from "../runs/ApprovalList";
import { Button, Field, RetryIcon, Select, SettingsIcon, StopIcon, Textarea } from "../ui";
import { AssistantConversation } from "./AssistantConversation";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";
import { InvocationDetails } from "./InvocationDetails";

const STORE_INPUT_AFTER_MS = 400;

const is_history_failure = (error: string | undefined) =>
  error === ASSISTANT_TEXTS.history_failed.en || error === ASSISTANT_TEXTS.history_failed.zh;

const LIVE_TEXT = { connecting: T.connecting, thinking: T.thinking, replying: T.replying, stopping: T.stopping } as const;

// An input method is composing: Enter belongs to it.
function composing(event: KeyboardEvent): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

interface Props {
  // The live workspace and the goal in it.
  readonly snapshot: WorkspaceSnapshot;
  readonly goal: Goal;
  readonly desktop: boolean;
  // The runtime the panel sends to, chosen here.
  readonly runtimeId: string;
  readonly onRuntime: (runtime_id: string) => void;
  readonly onOpenRuntime: (runtime_id: string) => void;
}

// The runtime a goal's assistant talks through: the one it used last while
// that can still run, else the one a first idea would go to.
export function initial_runtime(snapshot: WorkspaceSnapshot, goal: Goal): string {
  const used = assistant_task_of(snapshot, goal)?.members[0]?.runtimeId;
  const usable = snapshot.settings.runtimes.filter(is_runtime_usable);
  if (used !== undefined && usable.some((runtime) => runtime.id === used)) return used;
  return exploration_runtime(snapshot.settings) ?? "";
}

function StateLine({ state, onRetry, onRestore, busy }: {
  state: AssistantPanelState; onRetry: () => void; onRestore: () => void; busy: boolean;
}) {
  const { pick_text: pick, language } = use_language();
  switch (state.kind) {
    case "idle": return null;
    case "restoring":
    case "restore_failed":
      return (
        <div className="assistant-state" role="status" data-state={state.kind}>
          <span>{pick(T.restoring)}</span>
          {state.kind === "restore_failed" && (
            <Button size="sm" disabled={busy} onClick={onRestore}><RetryIcon size={14} aria-hidden="true" />{pick(T.retry_restoring)}</Button>
          )}
        </div>
      );
    case "failed":
    case "stopped":
      return (
        <div className="assistant-state" role="status" data-state={state.kind}>
          <span>{pick(state.kind === "failed" ? T.last_failed : T.last_stopped)}</span>
          <Button size="sm" disabled={busy} onClick={onRetry}><RetryIcon size={14} aria-hidden="true" />{pick(T.retry)}</Button>
        </div>
      );
    case "retrying": {
      const { summary, summaryEn } = state.activity;
      const why = language === "zh" ? summary : summaryEn ?? summary;
      return (
        <div className="assistant-state" role="status" data-state={state.kind}>
          <span className="phase-icon spinning" aria-hidden="true" />
          <span>{pick(T.retrying)}{why === undefined ? "" : ` ${why}`}</span>
        </div>
      );
    }
    default:
      return (
        <div className="assistant-state" role="status" data-state={state.kind}>
          <span className="phase-icon spinning" aria-hidden="true" />
          <span>{pick(LIVE_TEXT[state.kind])}</span>
        </div>
      );
  }
}

// The conversation with the goal assistant: its messages, where its turn
// stands, the approvals it waits on, the composer and the runtime it uses.
export const GoalAssistantPanel = memo(function GoalAssistantPanel({ snapshot, goal, desktop, runtimeId, onRuntime, onOpenRuntime }: Props) {
  const { pick_text: pick, failure_message, language } = use_language();
  const assistant = use_assistant_operations();
  const runs = use_run_operations();
  const { update, ensureTaskReady } = use_workspace_operations();
  const task = assistant_task_of(snapshot, goal);
  const [stopping, set_stopping] = useState(false);
  // A conversation whose history is not loaded yet is loaded when shown.
  const [restore_failed, set_restore_failed] = useState(false);
  const pending_id = task?.historyPending === true ? task.id : undefined;
  useEffect(() => {
    if (pending_id === undefined) return;
    let shown = true;
    ensureTaskReady(pending_id).catch(() => shown && set_restore_failed(true));
    return () => {
      shown = false;
    };
  }, [pending_id, ensureTaskReady]);
  const state = assistant_panel_state(goal, task, stopping, restore_failed);
  const live = state.kind === "connecting" || state.kind === "thinking" || state.kind === "replying" || state.kind === "stopping" || state.kind === "retrying";
  useEffect(() => {
    if (!live) set_stopping(false);
  }, [live]);
  const entries = useMemo(() => assistant_conversation(task), [task]);
  const approvals = useMemo(() => (task === undefined ? [] : pending_permission_requests(task, language)), [task, language]);
  const last_run = task?.runs.at(-1);
  const details = useMemo(
    () => (task === undefined || last_run === undefined ? undefined : invocation_details(task, last_run, snapshot.settings)),
    [task, last_run, snapshot.settings],
  );

  // The composer's unsent text is kept with the goal, a moment after typing stops.
  const stored_input = goal.assistant?.input ?? "";
  const [text, set_text] = useState(stored_input);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const store_input = (value: string) => {
    void update((current) => update_goal(current, goal.id, (found) =>
      (found.assistant?.input ?? "") === value ? found : with_assistant(found, { input: value }))).catch(() => undefined);
  };
  const latest = useRef({ text, stored_input, store_input });
  latest.current = { text, stored_input, store_input };
  useEffect(() => () => {
    clearTimeout(timer.current);
    const { text: typed, stored_input: stored, store_input: store } = latest.current;
    if (typed !== stored) store(typed);
  }, []);
  const change = (value: string) => {
    set_text(value);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => store_input(value), STORE_INPUT_AFTER_MS);
  };

  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState("");
  const act = (action: () => Promise<unknown>, after?: () => void) => {
    set_error("");
    set_busy(true);
    action().then(after, (failure: unknown) => set_error(failure_message(failure))).finally(() => set_busy(false));
  };

  const usable = snapshot.settings.runtimes.filter(is_runtime_usable);
  const runtime = usable.find((each) => each.id === runtimeId);
  const can_send = desktop && runtime !== undefined;
  const mode = composer_mode(task);
  const phase: AssistantPhase = goal.assistant?.confirmedVersion === goal.version ? "plan" : "clarify";
  const send = () => {
    if (!can_send || busy || mode === "closed" || text.trim() === "") return;
    const sent = text;
    act(() => assistant.send(goal.id, sent, phase, runtimeId), () => {
      clearTimeout(timer.current);
      set_text((current) => (current === sent ? "" : current));
      store_input("");
    });
  };
  const retry = () => {
    if (task === undefined || (state.kind !== "failed" && state.kind !== "stopped")) return;
    act(() => assistant.send(goal.id, retry_input(task, state.run), state.phase, runtimeId));
  };
  const restore = () => {
    if (task === undefined) return;
    set_restore_failed(false);
    act(async () => {
      try {
        await ensureTaskReady(task.id);
      } catch (failure) {
        set_restore_failed(true);
        throw failure;
      }
      await update((current) => update_goal(current, goal.id, (found) =>
        is_history_failure(found.assistant?.error) ? with_assistant(found, { error: undefined }) : found));
    });
  };
  const stop = () => {
    set_stopping(true);
    assistant.stop(goal.id).catch((failure: unknown) => {
      set_stopping(false);
      set_error(failure_message(failure));
    });
  };
  const on_key_down = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey) || composing(event)) return;
    event.preventDefault();
    send();
  };

  const hint = mode === "follow_up" ? T.follow_up : mode === "append" ? T.append : T.send_hint;
  const stored_error = goal.assistant?.error;
  return (
    <section className="assistant-panel" aria-label={pick(T.goal_assistant)} data-state={state.kind}>
      <div className="assistant-runtime">
        {desktop && usable.length > 0 && (
          <Field label={pick(T.runtime)}>
            <Select name="assistantRuntime" value={runtimeId} onChange={(event) => onRuntime(event.target.value)}>
              {runtime === undefined && <option value="">—</option>}
              {usable.map((each) => <option key={each.id} value={each.id}>{each.name}</option>)}
            </Select>
          </Field>
        )}
        {runtime !== undefined && (
          <span className="assistant-runtime-to">
            {pick(T.to)} {runtime.name} · {runtime.defaultModel === "" ? pick(T.default_model) : runtime.defaultModel}
          </span>
        )}
        {desktop && (
          <Button size="sm" variant="ghost" onClick={() => onOpenRuntime(runtime?.id ?? snapshot.settings.defaultRuntime ?? "")}>
            <SettingsIcon size={14} aria-hidden="true" />
            {pick(T.configure_runtime)}
          </Button>
        )}
      </div>
      {!desktop && <p className="assistant-note">{pick(T.browser_preview)}</p>}
      {desktop && runtime === undefined && <p className="assistant-note">{pick(T.no_runtime)}</p>}
      <AssistantConversation entries={entries} taskId={task?.id ?? ""} />
      <StateLine state={state} busy={busy} onRetry={retry} onRestore={restore} />
      {stored_error !== undefined && stored_error !== "" && <p className="assistant-error assistant-stored-error" role="alert">{stored_error}</p>}
      <ApprovalList requests={approvals} onRespond={runs.respond_permission_request} />
      <div className="assistant-composer">
        <Field label={pick(T.message)}>
          <Textarea name="assistantMessage" rows={3} value={text} disabled={!can_send} onChange={(event) => change(event.target.value)}
            onKeyDown={on_key_down} />
        </Field>
        <div className="assistant-composer-footer">
          {can_send && mode !== "closed" && <span className="assistant-hint" data-mode={mode}>{pick(hint)}</span>}
          {live && (
            <Button size="sm" variant="danger" className="assistant-stop" disabled={state.kind === "stopping"} onClick={stop}>
              <StopIcon size={14} aria-hidden="true" />
              {pick(T.stop)}
            </Button>
          )}
          <Button variant="primary" className="assistant-send" disabled={!can_send || busy || mode === "closed" || text.trim() === ""} onClick={send}>
            {pick(T.send)}
          </Button>
        </div>
        {error !== "" && <p className="assistant-error" role="alert">{error}</p>}
      </div>
      {details !== undefined && <InvocationDetails details={details} />}
    </section>
  );
});
