import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import type { ChatMessage, Goal, RunMember, TaskMember, TaskMode, TaskRecord, TaskRun } from "../../state";
import { task_has_running_member, task_is_busy } from "../../tasks/activity";
import { reference_directories } from "../../tasks/reference_directories";
import { send_recipient } from "../../runs/send_box";
import { use_send_drafts, use_send_recipient } from "../../store/use_workspace_store";
import type { RecipientPickerPlace } from "../tasks/RecipientPicker";
import { use_run_actions } from "../runs/run_actions";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { Button, TabPanel, Tabs } from "../ui";
import { use_language } from "../../i18n/LanguageProvider";
import { PastMemberControls } from "../tasks/PastMemberControls";
import type { TaskArtifact } from "../../artifacts";
import { ArtifactsPane } from "./ArtifactsPane";
import { ArtifactTabCount } from "./ArtifactTabCount";
import { Conversation } from "./Conversation";
import { RunAnnouncer } from "./RunAnnouncer";
import { PaneTabs, type PaneTab } from "./PaneTabs";
import { PastRunSnapshot } from "./PastRunSnapshot";
import { RunStatusLines } from "./RunStatusLines";
import { LiveSendArea } from "./SendArea";
import { TaskHeader } from "./TaskHeader";
import { TaskToolbar } from "./TaskToolbar";
import { use_new_showing } from "./showing";
import { task_badge } from "./task_badge";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

export interface TaskWorkbenchProps {
  readonly task: TaskRecord;
  readonly goal?: Goal;
  // The run chosen in the history selector; none shows the latest.
  readonly selectedRunId: string | null;
  readonly onSelectRun: (run_id: string | null) => void;
  readonly inspectorOpen: boolean;
  readonly onToggleInspector: () => void;
  readonly onViewRun: (run_id: string) => void;
  readonly onOpenLink?: (part: ChatMessage, target: string) => void;
  readonly onOpenArtifact?: (artifact: TaskArtifact) => void;
  readonly onCreateRealTask?: () => void;
  readonly onChooseDirectory?: () => void;
  readonly onModeChange?: (mode: TaskMode) => void;
  readonly onStopRun?: () => void;
  // The task's goal; with its progress in view.
  readonly onOpenGoal?: (focus_progress: boolean) => void;
  // The task's working directories as the workspace resolves them.
  readonly taskDirectories?: readonly string[];
  // The task views' header buttons and the operations tab's panel.
  readonly headerActions?: ReactNode;
  readonly operations?: ReactNode;
  // The member editor, shown in the member sessions tab.
  readonly members?: ReactNode;
  // The recipient picker above the send box.
  readonly recipientPicker?: (place: RecipientPickerPlace) => ReactNode;
}

function shown_run(task: TaskRecord, selected: string | null): { run: TaskRun | undefined; past: TaskRun | null } {
  const latest = task.runs.at(-1);
  const chosen = selected === null ? undefined : task.runs.find((run) => run.id === selected);
  if (chosen === undefined || chosen === latest) return { run: latest, past: null };
  return { run: chosen, past: chosen };
}

function member_adapter(member: TaskMember | RunMember) {
  return "runtime" in member ? member.runtime.adapter : undefined;
}

// The conversation pane of one task: header, toolbar, tabs, the grouped
// conversation and the send area.
export function TaskWorkbench(props: TaskWorkbenchProps) {
  const { goal, selectedRunId, onSelectRun, inspectorOpen, onToggleInspector, onViewRun, onOpenLink } = props;
  // The frame above passes the task's outline while live events only add
  // output; what shows the output reads the task as it is now.
  const { task } = props;
  const { pick_text: pick } = use_language();
  const actions = use_run_actions();
  const [tab, set_tab] = useState<PaneTab>("conversation");
  const [member_filter, set_member_filter] = useState<string | null>(null);
  const showing = use_new_showing(() => {
    set_tab("conversation");
    set_member_filter(null);
  });
  // Each task keeps its own unsent text, files and recipient while another
  // task or page is shown, so what was typed or chosen for one task is never
  // sent to or by the next one opened.
  const drafts = use_send_drafts();
  const recipient = send_recipient(task, use_send_recipient(drafts, task.id));
  const choose_recipient = useCallback((chosen: string) => drafts.set_recipient(task.id, chosen), [drafts, task.id]);
  const put_starter = useCallback((text: string) => drafts.set_text(task.id, text), [drafts, task.id]);
  const { run, past } = shown_run(task, selectedRunId);
  const past_id = past?.id ?? null;
  const artifact_count = useMemo(() => <ArtifactTabCount task={task} runId={past_id} />, [task, past_id]);
  const demo = task.demo === true;
  const running = run?.members.some((member) => member.status === "running") ?? false;
  // Any run of the task, not only the shown one: a plan's earlier step may
  // still run after a later step's run has ended, and must stay stoppable.
  const member_runs = task_has_running_member(task);
  const stop = props.onStopRun ?? (actions === null ? undefined : () => void actions.stop_active().catch(() => undefined));
  const badge = task_badge(task, past);
  const members: readonly (TaskMember | RunMember)[] = past?.members ?? task.members;
  const filter = tab === "members" ? (member_filter ?? members[0]?.id ?? null) : null;
  const past_member = past?.members.find((member) => member.id === filter);

  // The send box keeps these for as long as the workbench, so that a live
  // event, which gives the parents' callbacks anew, leaves the box alone.
  // The toolbar keeps them too, so that it redraws only when what it shows changes.
  const callbacks = {
    onSelectRun, onCreateRealTask: props.onCreateRealTask, onChooseDirectory: props.onChooseDirectory,
    onModeChange: props.onModeChange, onOpenGoal: props.onOpenGoal, stop, onToggleInspector, onViewRun,
    onOpenArtifact: props.onOpenArtifact,
  };
  const latest = useRef(callbacks);
  latest.current = callbacks;
  const return_to_latest = useCallback(() => latest.current.onSelectRun(null), []);
  const create_real_task = useCallback(() => latest.current.onCreateRealTask?.(), []);
  const select_run = useCallback((run_id: string | null) => latest.current.onSelectRun(run_id), []);
  const choose_directory = useCallback(() => latest.current.onChooseDirectory?.(), []);
  const change_mode = useCallback((mode: TaskMode) => latest.current.onModeChange?.(mode), []);
  const open_goal = useCallback((focus_progress: boolean) => latest.current.onOpenGoal?.(focus_progress), []);
  const stop_run = useCallback(() => latest.current.stop?.(), []);
  const toggle_inspector = useCallback(() => latest.current.onToggleInspector(), []);
  const shown_run_id = run?.id;
  const view_shown_run = useCallback(() => {
    if (shown_run_id !== undefined) latest.current.onViewRun(shown_run_id);
  }, [shown_run_id]);
  const manage_members = useCallback(() => set_tab("members"), []);
  const submit_result = useCallback(() => set_tab("operations"), []);
  const open_artifact = useCallback((artifact: TaskArtifact) => latest.current.onOpenArtifact?.(artifact), []);
  const select_tab = useCallback((value: string) => set_tab(value as PaneTab), []);

  const directory = task.workingDirectories[0] ?? (task.directory !== "" ? task.directory : undefined);
  const member_summary = task.mode === "solo" ? pick(T.solo_run) : `${members.length}${pick(T.members)}`;
  const show_conversation = tab === "conversation" || tab === "members";
  const reference_run = past ?? (running ? run : undefined) ?? null;
  const directories = useMemo(
    () => reference_directories(task, reference_run, props.taskDirectories ?? []),
    [task, reference_run, props.taskDirectories],
  );

  return (
    <div className="task-workbench" data-task-id={task.id}>
      <TaskHeader
        title={task.title}
        status={badge.status}
        label={badge.label}
        demo={demo}
        actions={props.headerActions}
        inspectorOpen={inspectorOpen}
        onToggleInspector={toggle_inspector}
      />

      <TaskToolbar
        goal={goal}
        deadline={task.deadline}
        directory={directory}
        mode={task.mode}
        runs={task.runs}
        shownRunId={run?.id}
        running={member_runs}
        past={past !== null}
        onSelectRun={select_run}
        onChooseDirectory={props.onChooseDirectory === undefined ? undefined : choose_directory}
        onModeChange={props.onModeChange === undefined ? undefined : change_mode}
        onOpenGoal={open_goal}
        onStop={stop === undefined ? undefined : stop_run}
      />
      {!demo && task_is_busy(task) && <p className="task-lock">{pick(T.busy_lock)}</p>}

      <Tabs className="pane-tabs-root" value={tab} onValueChange={select_tab}>
        <PaneTabs demo={demo} artifactCount={artifact_count} summary={`${member_summary} · ${pick(T.local_history)}`} />
        <TabPanel value={tab} className="pane-panel">
          {tab === "members" && past === null && props.members}
          {tab === "members" && !demo && past_member !== undefined && <PastMemberControls member={past_member} />}
          {tab === "members" && (
            <div className="member-filter">
              {members.map((member) => (
                <Button key={member.id} size="sm" variant="ghost" aria-pressed={filter === member.id} onClick={() => set_member_filter(member.id)}>
                  <RuntimeLogo runtimeId={member.runtimeId} adapter={member_adapter(member)} />
                  {`${member.name} · ${member.role}`}
                </Button>
              ))}
            </div>
          )}

          {tab === "operations" && (
            <div className="pane-body">
              {past !== null && <PastRunSnapshot run={past} />}
              {props.operations}
            </div>
          )}
          {tab === "artifacts" && <ArtifactsPane task={task} runId={past_id} onOpen={open_artifact} onSubmitResult={submit_result} />}

          <RunAnnouncer task={props.task} />
          {show_conversation && (
            <Conversation
              task={task}
              past={past}
              memberId={filter}
              reset={`${run?.id}\u0000${tab}\u0000${filter}\u0000${showing}`}
              onViewRun={onViewRun}
              onOpenLink={onOpenLink}
              onOpenArtifact={open_artifact}
              onStarter={put_starter}
              label={pick(tab === "members" ? T.tab_members : T.tab_conversation)}
            />
          )}
          {show_conversation && (
            <RunStatusLines
              task={task}
              run={run}
              past={past !== null}
              memberId={filter}
              onStop={stop === undefined ? undefined : stop_run}
              onViewRun={view_shown_run}
            />
          )}
          {show_conversation && !demo && props.recipientPicker?.({
            recipient, readOnly: past !== null, onChange: choose_recipient, onManageMembers: manage_members,
          })}
          {show_conversation && (
            <LiveSendArea
              key={`${task.id}\u0000${showing}`}
              task={task}
              past={past !== null}
              recipient={recipient}
              drafts={drafts}
              directories={directories}
              onCreateRealTask={props.onCreateRealTask === undefined ? undefined : create_real_task}
              onReturnToLatest={return_to_latest}
            />
          )}
        </TabPanel>
      </Tabs>
    </div>
  );
}
