import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import type { RunViewRequest } from "../../navigation";
import type { ChatMessage, Goal, TaskMode, TaskRecord } from "../../state";
import { useLanguage } from "../../i18n/LanguageProvider";
import type { RecipientPickerPlace } from "../tasks/RecipientPicker";
import { InspectorTabs } from "./InspectorTabs";
import {
  choose_run, close_tab, open_artifact, select_tab, set_inspector_open, toggle_inspector, view_run,
  type InspectorState, type InspectorTab,
} from "./inspector_state";
import { TaskWorkbench } from "./TaskWorkbench";
import type { InspectorChange } from "./use_inspector_state";
import { WorkbenchLayout } from "./WorkbenchLayout";

const texts = {
  trace: { zh: "执行轨迹", en: "Execution trace" },
  preview: { zh: "产物预览", en: "Artifact preview" },
};

// A link clicked in a reply, until the artifact module turns it into an artifact.
export interface LinkedArtifact {
  readonly messageId: string;
  readonly target: string;
}

// Subscribes to runs just started, each named by its task and run; returns the unsubscribe.
export type RunShownSource = (listener: (task_id: string, run_id: string) => void) => () => void;

interface Props {
  readonly task: TaskRecord;
  readonly goal?: Goal;
  // The task's working directories as the workspace resolves them.
  readonly directories?: readonly string[];
  readonly inspector: InspectorState<LinkedArtifact>;
  readonly onInspectorChange: InspectorChange<LinkedArtifact>;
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
}

// The workbench of the active task: the conversation pane and the inspector.
export function WorkbenchPage(props: Props) {
  const { task, goal, directories, inspector, onInspectorChange: change, onCreateRealTask, onRunShown, headerActions, operations, members, onModeChange } = props;
  const { runRequest, onRunRequestTaken, onOpenGoal } = props;
  const { pick_text: pick } = useLanguage();
  const [selected_run, set_selected_run] = useState<string | null>(null);
  // The member whose trace was asked for; the trace shows every member otherwise.
  const [trace_member, set_trace_member] = useState<string | null>(null);
  const [shown_task, set_shown_task] = useState(task.id);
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
    if (runRequest.memberId !== undefined) change(view_run);
    onRunRequestTaken?.();
  }, [runRequest, task.id, latest_run, change, onRunRequestTaken]);
  // A run just started on this task is its latest, and shown as such.
  useEffect(() => onRunShown?.((task_id) => {
    if (task_id === task.id) set_selected_run(null);
  }), [onRunShown, task.id]);
  // Kept while the task and its latest run stay, so that a live event redraws
  // only the message groups it changed.
  const open_link = useCallback((part: ChatMessage, target: string) =>
    change((state) => open_artifact(state, task.id, { messageId: part.id, target })), [change, task.id]);
  const show_run = useCallback((run_id: string) => {
    set_selected_run(run_id === latest_run ? null : run_id);
    set_trace_member(null);
    change(view_run);
  }, [change, latest_run]);
  // The same element while the inspector and the shown run stay, so that a
  // live event leaves the inspector alone.
  const shown_run = selected_run ?? latest_run;
  const inspector_view = useMemo(() => (
    <InspectorTabs
      tabs={inspector.tabs.map((id: InspectorTab) => ({
        id,
        label: pick(texts[id]),
        content: <div className="inspector-placeholder" data-tab={id} data-run-id={shown_run} data-member-id={id === "trace" ? trace_member ?? undefined : undefined} />,
      }))}
      value={inspector.selected}
      onValueChange={(id) => change((state) => select_tab(state, id))}
      onClose={() => change((state) => set_inspector_open(state, false))}
      onCloseTab={(id) => change((state) => close_tab(state, id))}
    />
  ), [inspector.tabs, inspector.selected, pick, shown_run, trace_member, change]);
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
        onToggleInspector={() => change(toggle_inspector)}
        onViewRun={show_run}
        onOpenLink={open_link}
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
