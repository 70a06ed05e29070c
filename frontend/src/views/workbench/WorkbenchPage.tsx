import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { artifact_for_link, message_artifact_base, type TaskArtifact } from "../../artifacts";
import type { RunViewRequest } from "../../navigation";
import type { ChatMessage, Goal, TaskMode, TaskRecord } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import type { RecipientPickerPlace } from "../tasks/RecipientPicker";
import { ArtifactPreviewTab, type PreviewPorts } from "./ArtifactPreviewTab";
import { InspectorTabs } from "./InspectorTabs";
import {
  choose_run, close_tab, open_artifact, select_tab, set_inspector_open, toggle_inspector, view_run,
  type InspectorState, type InspectorTab,
} from "./inspector_state";
import { TaskWorkbench } from "./TaskWorkbench";
import { TraceTab, TraceTabActions, use_trace_export, type TraceHistory } from "./TraceTab";
import type { InspectorChange } from "./use_inspector_state";
import { WorkbenchLayout } from "./WorkbenchLayout";
import { use_new_showing } from "./showing";

const texts = {
  trace: { zh: "执行轨迹", en: "Execution trace" },
  preview: { zh: "产物预览", en: "Artifact preview" },
};

// Subscribes to runs just started, each named by its task and run; returns the unsubscribe.
export type RunShownSource = (listener: (task_id: string, run_id: string) => void) => () => void;

interface Props {
  readonly task: TaskRecord;
  readonly goal?: Goal;
  // The task's working directories as the workspace resolves them.
  readonly directories?: readonly string[];
  readonly inspector: InspectorState<TaskArtifact>;
  readonly onInspectorChange: InspectorChange<TaskArtifact>;
  // The task's stored history as the execution trace tab shows it, and the export.
  readonly history?: TraceHistory;
  readonly onCreateRealTask?: () => void;
  readonly onRunShown?: RunShownSource;
  readonly headerActions?: ReactNode;
  readonly operations?: ReactNode;
  readonly members?: ReactNode;
  readonly recipientPicker?: (place: RecipientPickerPlace) => ReactNode;
  readonly onModeChange?: (mode: TaskMode) => void;
  // A run to show, asked for from outside (the running page); taken once shown.
  readonly runRequest?: RunViewRequest | null;
  readonly onRunRequestTaken?: () => void;
  readonly onOpenGoal?: (focus_progress: boolean) => void;
  // Stores the record of inline content saved as a file.
  readonly onSaveArtifact?: (task_id: string, artifact: TaskArtifact, path: string) => Promise<void>;
}

// The workbench of the active task: the conversation pane and the inspector.
export function WorkbenchPage(props: Props) {
  const { task, goal, directories, inspector, onInspectorChange: change, onCreateRealTask, onRunShown, headerActions, operations, members, onModeChange } = props;
  const { runRequest, onRunRequestTaken, onOpenGoal } = props;
  const { pick_text: pick } = use_language();
  const [selected_run, set_selected_run] = useState<string | null>(null);
  // The member whose trace was asked for; the trace shows every member otherwise.
  const [trace_member, set_trace_member] = useState<string | null>(null);
  // Counts the actions that opened the inspector for the person: the focus follows each.
  const [inspector_focus, set_inspector_focus] = useState(0);
  const focus_inspector = useCallback(() => set_inspector_focus((count) => count + 1), []);
  const [shown_task, set_shown_task] = useState(task.id);
  use_new_showing(() => {
    set_selected_run(null);
    set_trace_member(null);
  });
  if (shown_task !== task.id) {
    // Another task starts at its latest run.
    set_shown_task(task.id);
    set_selected_run(null);
    set_trace_member(null);
  }
  // A run asked for from outside: that run, and with a member its trace.
  const latest_run = task.runs.at(-1)?.id;
  useEffect(() => {
    if (runRequest === null || runRequest === undefined || runRequest.taskId !== task.id) return;
    set_selected_run(runRequest.runId === latest_run ? null : runRequest.runId);
    set_trace_member(runRequest.memberId ?? null);
    if (runRequest.memberId !== undefined) {
      change(view_run);
      focus_inspector();
    }
    onRunRequestTaken?.();
  }, [runRequest, task.id, latest_run, change, onRunRequestTaken, focus_inspector]);
  // A run just started on this task is its latest, and shown as such.
  useEffect(() => onRunShown?.((task_id) => {
    if (task_id === task.id) set_selected_run(null);
  }), [onRunShown, task.id]);
  // Kept while the task and its latest run stay, so that a live event redraws
  // only the message groups it changed.
  const shown_task_record = useRef(task);
  shown_task_record.current = task;
  const open_link = useCallback((part: ChatMessage, target: string) => {
    const current = shown_task_record.current;
    const artifact = artifact_for_link(target, message_artifact_base(current, part), current.id);
    if (artifact !== null) change((state) => open_artifact(state, current.id, artifact));
  }, [change]);
  // A link in a previewed document resolves like one in the reply it came from.
  const open_document_link = useCallback((from: TaskArtifact, target: string) => {
    const artifact = artifact_for_link(target, from, shown_task_record.current.id);
    if (artifact !== null) change((state) => open_artifact(state, shown_task_record.current.id, artifact));
  }, [change]);
  const open_address = useCallback((url: string) => {
    const current = shown_task_record.current;
    const run_id = current.runs.at(-1)?.id;
    const base = { directory: current.directory, ...(run_id === undefined ? {} : { runId: run_id }), sourceId: "url-preview", createdAt: new Date().toISOString() };
    const artifact = artifact_for_link(url, base, current.id);
    if (artifact !== null) change((state) => open_artifact(state, current.id, artifact));
  }, [change]);
  const { onSaveArtifact } = props;
  const preview_ports = useMemo<PreviewPorts>(() => ({
    onSaved: onSaveArtifact === undefined ? undefined : (artifact, path) => onSaveArtifact(shown_task_record.current.id, artifact, path),
    onOpenLink: open_document_link,
    onOpenUrl: open_address,
  }), [onSaveArtifact, open_document_link, open_address]);
  const open_chosen = useCallback((artifact: TaskArtifact) =>
    change((state) => open_artifact(state, task.id, artifact)), [change, task.id]);
  const show_run = useCallback((run_id: string) => {
    set_selected_run(run_id === latest_run ? null : run_id);
    set_trace_member(null);
    change(view_run);
    focus_inspector();
  }, [change, latest_run, focus_inspector]);
  const close_inspector = useCallback(() => change((state) => set_inspector_open(state, false)), [change]);
  // The same element while the inspector and the shown run stay, so that a
  // live event leaves the inspector alone: the tabs read the live task themselves.
  const shown_run = selected_run ?? latest_run;
  const { history } = props;
  const { note: export_note, run: run_export } = use_trace_export(history, task.id);
  const chosen = inspector.artifact?.taskId === task.id ? inspector.artifact.artifact : null;
  const trace_shown = inspector.open && inspector.selected === "trace";
  // What the inspector's tabs hold is drawn the first time it opens, not
  // while it has only been closed: opening a task then draws the
  // conversation pane alone, and leaves the hidden tab names as they are.
  const [inspector_drawn, set_inspector_drawn] = useState(inspector.open);
  if (inspector.open && !inspector_drawn) set_inspector_drawn(true);
  const tab_views = useMemo(() => !inspector_drawn ? null : {
    trace: {
      actions: history === undefined ? undefined : <TraceTabActions onExport={run_export} />,
      content: (
        <TraceTab
          task={task}
          runId={shown_run}
          memberId={trace_member}
          shown={trace_shown}
          history={history}
          exportNote={export_note}
          onClose={close_inspector}
        />
      ),
    },
    preview: { actions: undefined, content: <ArtifactPreviewTab task={task} chosen={chosen} {...preview_ports} /> },
  }, [inspector_drawn, task, shown_run, trace_member, trace_shown, history, export_note, run_export, chosen, close_inspector, preview_ports]);
  const inspector_view = useMemo(() => (
    <InspectorTabs
      tabs={inspector.tabs.map((id: InspectorTab) => ({
        id,
        label: pick(texts[id]),
        actions: tab_views?.[id].actions,
        content: tab_views?.[id].content ?? null,
      }))}
      value={inspector.selected}
      onValueChange={(id) => change((state) => select_tab(state, id))}
      onClose={close_inspector}
      onCloseTab={(id) => change((state) => close_tab(state, id))}
      focusRequest={inspector_focus}
    />
  ), [tab_views, inspector_focus, inspector.tabs, inspector.selected, pick, change, close_inspector]);
  return (
    <WorkbenchLayout
      open={inspector.open}
      compact={inspector.compact}
      onOpenChange={(open) => change((state) => set_inspector_open(state, open))}
      inspector={inspector_view}
    >
      <TaskWorkbench
        task={task}
        goal={goal}
        taskDirectories={directories}
        selectedRunId={selected_run}
        onSelectRun={(run_id) => {
          set_selected_run(run_id);
          set_trace_member(null);
          change(choose_run);
        }}
        inspectorOpen={inspector.open}
        onToggleInspector={() => {
          if (!inspector.open) focus_inspector();
          change(toggle_inspector);
        }}
        onViewRun={show_run}
        onOpenLink={open_link}
        onOpenArtifact={open_chosen}
        onCreateRealTask={onCreateRealTask}
        headerActions={headerActions}
        operations={operations}
        members={members}
        recipientPicker={props.recipientPicker}
        onModeChange={onModeChange}
        onOpenGoal={onOpenGoal}
      />
    </WorkbenchLayout>
  );
}
