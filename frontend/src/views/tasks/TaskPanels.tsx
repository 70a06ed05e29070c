import { useCallback, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskMode, TaskRecord, WorkspaceSnapshot } from "../../state";
import { switch_task_mode } from "../../tasks/members";
import { RecipientPicker, type RecipientPickerPlace } from "./RecipientPicker";
import { MemberEditor } from "./MemberEditor";
import { PlanPanel, type PlanRunning } from "./PlanPanel";
import { TaskActionButtons } from "./TaskActionButtons";
import { use_task_dialogs } from "./task_dialogs";
import { use_task_ports } from "./task_ports";
import { task_transform } from "./task_transform";
import { TaskOperationsPanel } from "./TaskOperationsPanel";

// What the task views add to a task's workbench.
export interface TaskPanelSlots {
  readonly headerActions: (task: TaskRecord) => ReactNode;
  readonly renderOperations: (task: TaskRecord) => ReactNode;
  readonly renderMembers: (task: TaskRecord) => ReactNode;
  readonly renderRecipientPicker: (task: TaskRecord, place: RecipientPickerPlace) => ReactNode;
  readonly onModeChange: (task: TaskRecord, mode: TaskMode) => void;
  readonly onCreateRealTask: () => void;
}

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  // The plan's run operations for a task, where runs are possible.
  readonly planRunning?: (task: TaskRecord) => PlanRunning | undefined;
  readonly children: (slots: TaskPanelSlots) => ReactNode;
}

export function TaskPanels({ snapshot, planRunning, children }: Props) {
  const dialogs = use_task_dialogs();
  const ports = use_task_ports();
  const { language, failure_message } = use_language();
  if (dialogs === null) throw new Error("TaskPanels needs a TaskDialogsHost above it");
  // Each slot stays the same function while what it reads stays, so that the
  // workbench keeps what a slot drew while a live event only adds output.
  const { settings, agents } = snapshot;
  const headerActions = useCallback((task: TaskRecord) => task.demo === true ? null : (
    <TaskActionButtons task={task} onEdit={() => dialogs.open_edit(task.id)} onDelete={() => dialogs.open_delete(task.id)} />
  ), [dialogs]);
  const renderMembers = useCallback(
    (task: TaskRecord) => task.demo === true ? null : <MemberEditor task={task} settings={settings} profiles={agents} />,
    [settings, agents],
  );
  const renderRecipientPicker = useCallback(
    (task: TaskRecord, place: RecipientPickerPlace) => <RecipientPicker task={task} settings={settings} {...place} />,
    [settings],
  );
  return children({
    headerActions,
    renderOperations: (task) => task.demo === true ? null : (
      <TaskOperationsPanel
        snapshot={snapshot}
        task={task}
        onEdit={() => dialogs.open_edit(task.id)}
        onNewSubtask={(parent) => dialogs.open_new_task({ kind: "subtask", parentTaskId: parent })}
        onOpenTask={dialogs.open_task}
        renderPlan={(action) => <PlanPanel task={task} action={action} running={planRunning?.(task)} />}
      />
    ),
    renderMembers,
    renderRecipientPicker,
    onModeChange: (task, mode) =>
      void ports.update(task_transform(task.id, (current) => switch_task_mode(current, mode, snapshot.settings, language)))
        .catch((error: unknown) => ports.notice(failure_message(error))),
    onCreateRealTask: () => dialogs.open_new_task({ kind: "blank" }),
  });
}
