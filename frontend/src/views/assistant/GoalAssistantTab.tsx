import { useCallback, useMemo, useState } from "react";
import {
  assistant_task_of, proposal_list_status, workspace_differs_only_in_typing, type AssistantViewPorts, type DraftVersions, type GoalDraft, type ProposalField,
} from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import { is_runtime_usable } from "../../runtimes/permissions";
import type { Goal, WorkspaceSnapshot } from "../../state";
import { use_assistant_operations } from "../../store/use_workspace_store";
import { use_live_workspace } from "../navigation/live_workspace";
import { use_kept } from "../workbench/use_kept";
import { Button, CloseIcon } from "../ui";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";
import { DraftEditor } from "./DraftEditor";
import { GoalAssistantPanel, initial_runtime } from "./GoalAssistantPanel";
import { ProposalList, type ProposalActions } from "./ProposalList";
import "./assistant.css";

// What the goal views keep of the assistant while the page lives: the goals
// whose plan request is on its way, and the goal whose first confirmation
// shows the banner until it is dismissed.
export interface AssistantMarks {
  readonly pending: ReadonlySet<string>;
  readonly banner: string | null;
  readonly set_pending: (goal_id: string, pending: boolean) => void;
  readonly set_banner: (goal_id: string | null) => void;
}

export function use_assistant_marks(): AssistantMarks {
  const [pending, set_pending_goals] = useState<ReadonlySet<string>>(new Set());
  const [banner, set_banner] = useState<string | null>(null);
  const set_pending = useCallback((goal_id: string, on: boolean) => set_pending_goals((current) => {
    if (current.has(goal_id) === on) return current;
    const next = new Set(current);
    if (on) next.add(goal_id);
    else next.delete(goal_id);
    return next;
  }), []);
  return useMemo(() => ({ pending, banner, set_pending, set_banner }), [pending, banner, set_pending]);
}

export function ClarifiedBanner({ marks, goal_id }: { marks: AssistantMarks; goal_id: string }) {
  const { pick_text: pick } = use_language();
  if (marks.banner !== goal_id) return null;
  return (
    <div className="assistant-banner" role="status">
      <span>{pick(T.clarified)}</span>
      <Button size="sm" variant="ghost" aria-label={pick(T.dismiss_banner)} title={pick(T.dismiss_banner)} onClick={() => marks.set_banner(null)}>
        <CloseIcon size={14} aria-hidden="true" />
      </Button>
    </div>
  );
}

interface ListProps {
  readonly snapshot: WorkspaceSnapshot;
  readonly goal: Goal;
  readonly desktop: boolean;
  readonly marks: AssistantMarks;
  readonly onNotice: (text: string) => void;
  readonly onCreateTask: (goal_id: string) => void;
  readonly onOpenTask: (task_id: string) => void;
}

// The proposal list of a goal with its operations.
export function AssistantProposals({ snapshot, goal, desktop, marks, onNotice, onCreateTask, onOpenTask }: ListProps) {
  const assistant = use_assistant_operations();
  const live = use_live_workspace(snapshot);
  const live_goal = live.goals.find((each) => each.id === goal.id) ?? goal;
  const task = assistant_task_of(live, live_goal);
  const status = proposal_list_status(live_goal, task, marks.pending.has(goal.id));
  const goal_id = goal.id;
  const { set_pending } = marks;
  const actions = useMemo<ProposalActions>(() => ({
    proposeAgain: () => assistant.propose_again({
      page_error: (text) => text !== null && onNotice(text), plan_pending: set_pending, first_confirmed: () => undefined,
    }, goal_id),
    adopt: (ids) => assistant.adopt(goal_id, ids),
    dismiss: (id) => assistant.dismiss(goal_id, id),
    edit: (id, key: ProposalField, value) => assistant.edit_proposal(goal_id, id, key, value),
    toggleDependency: (id, other, on) => assistant.toggle_dependency(goal_id, id, other, on),
  }), [assistant, goal_id, onNotice, set_pending]);
  const can_propose = desktop && snapshot.settings.runtimes.some(is_runtime_usable);
  const add = useCallback(() => onCreateTask(goal_id), [onCreateTask, goal_id]);
  return <ProposalList goal={goal} status={status} canPropose={can_propose} actions={actions} onAddManually={add} onOpenTask={onOpenTask} />;
}

interface Props extends ListProps {
  readonly onTab: (tab: "tasks") => void;
  readonly onOpenRuntime: (runtime_id: string) => void;
}

// The goal assistant tab: the conversation, the draft to confirm, and the
// proposal list below.
export function GoalAssistantTab(props: Props) {
  const { snapshot, goal, desktop, marks, onNotice, onTab } = props;
  const assistant = use_assistant_operations();
  const live = use_live_workspace(snapshot);
  const live_goal = live.goals.find((each) => each.id === goal.id) ?? goal;
  // The conversation shows no draft: it keeps the workspace it was drawn
  // from while only a draft or the composer's text was stored, and skips
  // the render.
  const shown = use_kept(live, workspace_differs_only_in_typing);
  const shown_goal = shown.goals.find((each) => each.id === goal.id) ?? goal;
  const [runtime_id, set_runtime_id] = useState(() => initial_runtime(snapshot, goal));
  const goal_id = goal.id;
  const { set_pending, set_banner } = marks;
  const edit = useCallback((draft: GoalDraft, versions: DraftVersions) => assistant.edit_draft(goal_id, draft, versions), [assistant, goal_id]);
  const confirm = useCallback((draft: GoalDraft, versions: DraftVersions) => {
    const view: AssistantViewPorts = {
      page_error: (text) => text !== null && onNotice(text),
      plan_pending: set_pending,
      first_confirmed: (confirmed) => {
        set_banner(confirmed);
        onTab("tasks");
      },
    };
    return assistant.confirm_and_plan(view, goal_id, draft, runtime_id === "" ? undefined : runtime_id, versions);
  }, [assistant, goal_id, onNotice, set_pending, set_banner, onTab, runtime_id]);
  return (
    <div className="assistant-tab">
      <ClarifiedBanner marks={marks} goal_id={goal.id} />
      <div className="assistant-columns">
        <GoalAssistantPanel snapshot={shown} goal={shown_goal} desktop={desktop} runtimeId={runtime_id} onRuntime={set_runtime_id}
          onOpenRuntime={props.onOpenRuntime} />
        {/* The stored draft as it is now: the outline the tab is drawn from
            keeps a goal's record while only its draft is typed. */}
        <DraftEditor goal={live_goal} onEdit={edit} onConfirm={confirm} />
      </div>
      <AssistantProposals {...props} />
    </div>
  );
}
