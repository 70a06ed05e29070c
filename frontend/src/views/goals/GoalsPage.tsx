import { useCallback, useEffect, useRef, useState } from "react";
import { exploration_runtime } from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import type { GoalTab, GoalView, GoalViewRequest, PaneName } from "../../navigation";
import { assign, type Goal, type WorkspaceSnapshot } from "../../state";
import { ContextDialog } from "./dialogs/ContextDialog";
import { GoalDefinitionDialog } from "./dialogs/GoalDefinitionDialog";
import type { GoalDialogRequest } from "./dialogs/goal_dialog_request";
import { ProposalDialog } from "./dialogs/ProposalDialog";
import { ScheduleDialog } from "./dialogs/ScheduleDialog";
import { CriterionDialog, ReviewDialog, StageDialog } from "./dialogs/SmallGoalDialogs";
import type { Update } from "./goal_change";
import { GoalDetail } from "./GoalDetail";
import { GoalExploration } from "./GoalExploration";
import { GoalList } from "./GoalList";
import { focus_when_drawn, PaneResizer } from "../ui";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
import "./goals.css";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly update: Update;
  readonly desktop: boolean;
  readonly listWidth: number;
  readonly onResize: (pane: PaneName, width: number, available: number) => void;
  // The goal and tab last shown, and the latest request from outside.
  readonly view: GoalView | null;
  readonly request: GoalViewRequest | null;
  // The "Start something" state is shown (the page keeps it while it is
  // left and shown again); selecting a goal leaves it.
  readonly exploring: boolean;
  readonly onExplore: () => void;
  readonly onView: (view: GoalView) => void;
  // Starts the goal assistant on a new goal from a first idea; the new goal's id.
  readonly onStartExploration: (text: string) => Promise<string>;
  readonly onCreateTask: (goal_id: string, title?: string) => void;
  readonly onViewTasks: (goal_id: string) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onOpenAgents: () => void;
  readonly onOpenRuntime: (runtime_id: string) => void;
  readonly onNotice: (text: string) => void;
}

// The goal shown: the one last viewed or made active, else the first.
function shown_goal(snapshot: WorkspaceSnapshot, view: GoalView | null): Goal | undefined {
  const find = (id: string | undefined) => (id === undefined ? undefined : snapshot.goals.find((goal) => goal.id === id));
  return find(view?.goalId) ?? find(snapshot.activeGoalId) ?? snapshot.goals[0];
}

// The goals page: the goal list beside either the exploration state or the
// selected goal with its tabs, and the goal dialogs, one at a time.
export function GoalsPage(props: Props) {
  const { snapshot, update, desktop, view, request, exploring, onExplore, onView, onNotice } = props;
  const { pick_text: pick } = use_language();
  const [dialog, set_dialog] = useState<{ request: GoalDialogRequest; goal: Goal | undefined } | null>(null);
  const goal = shown_goal(snapshot, view);
  const tab: GoalTab = view !== null && goal !== undefined && view.goalId === goal.id ? view.tab : "overview";

  const select = (goal_id: string, next_tab: GoalTab = "overview") => onView({ goalId: goal_id, tab: next_tab });
  const open_dialog = (wanted: GoalDialogRequest) => {
    const goal_id = "goalId" in wanted ? wanted.goalId : undefined;
    set_dialog({ request: wanted, goal: snapshot.goals.find((candidate) => candidate.id === goal_id) });
  };
  const close = () => set_dialog(null);
  const done = (outcome?: string) => {
    set_dialog(null);
    if (outcome !== undefined) onNotice(outcome);
  };
  const store_exploration = (text: string) => {
    void update((current) => (current.goalExplorationInput ?? "") === text ? current : assign(current, { goalExplorationInput: text })).catch(() => undefined);
  };
  const start = async (text: string) => {
    const goal_id = await props.onStartExploration(text);
    // The new goal opens where its assistant takes the idea up.
    select(goal_id, "assistant");
  };

  // "Start something" takes the keyboard's focus to the composer, where the
  // idea is written, from this page's button and from anywhere else.
  const content = useRef<HTMLDivElement>(null);
  const focus_composer = useCallback(() => {
    const place = content.current;
    return place === null ? undefined : focus_when_drawn(place, () => place.querySelector<HTMLElement>(".goal-composer textarea"));
  }, []);
  useEffect(() => (exploring ? focus_composer() : undefined), [exploring, focus_composer]);
  const explore = () => {
    onExplore();
    focus_composer();
  };

  const showing_exploration = exploring || goal === undefined;
  return (
    <div className="goals-page">
      <GoalList goals={snapshot.goals} selectedId={goal?.id ?? null} exploring={showing_exploration}
        explorationInput={snapshot.goalExplorationInput ?? ""} width={props.listWidth}
        onSelect={(goal_id) => select(goal_id)} onExplore={explore} />
      <PaneResizer pane="goal_list" width={props.listWidth} label={pick(T.goal_list)} onResize={props.onResize} />
      <div className="goals-page-content" ref={content}>
        {showing_exploration ? (
          <GoalExploration storedInput={snapshot.goalExplorationInput ?? ""} onInputChange={store_exploration}
            hasGoals={snapshot.goals.length > 0}
            manual={!desktop || exploration_runtime(snapshot.settings) === undefined} onStart={start} onCreateManually={() => open_dialog({ kind: "create" })} />
        ) : (
          <GoalDetail snapshot={snapshot} goal={goal} update={update} desktop={desktop} onNotice={onNotice} onDialog={open_dialog}
            onOpenTask={props.onOpenTask} tab={tab} request={request} onTab={(next) => onView({ goalId: goal.id, tab: next })}
            onCreateTask={props.onCreateTask} onViewTasks={props.onViewTasks} onOpenAgents={props.onOpenAgents}
            onOpenRuntime={props.onOpenRuntime} />
        )}
      </div>
      {dialog !== null && (
        <GoalDialog snapshot={snapshot} opened={dialog} update={update} onDone={done} onClose={close}
          onCreated={(goal_id) => select(goal_id)} />
      )}
    </div>
  );
}

interface DialogProps {
  readonly snapshot: WorkspaceSnapshot;
  readonly opened: { request: GoalDialogRequest; goal: Goal | undefined };
  readonly update: Update;
  readonly onDone: (outcome?: string) => void;
  readonly onClose: () => void;
  readonly onCreated: (goal_id: string) => void;
}

// The open dialog over the goal as it is now (as it was when opened, once it is gone).
function GoalDialog({ snapshot, opened, update, onDone, onClose, onCreated }: DialogProps) {
  const { request } = opened;
  const common = { update, onDone, onClose };
  if (request.kind === "create") return <GoalDefinitionDialog request={request} {...common} onCreated={onCreated} />;
  const goal = snapshot.goals.find((candidate) => candidate.id === request.goalId) ?? opened.goal;
  if (goal === undefined) return null;
  switch (request.kind) {
    case "revise": return <GoalDefinitionDialog request={request} goal={goal} {...common} />;
    case "context": return <ContextDialog request={request} goal={goal} {...common} />;
    case "criterion": return <CriterionDialog request={request} goal={goal} {...common} />;
    case "stage": return <StageDialog request={request} goal={goal} {...common} />;
    case "review": return <ReviewDialog request={request} goal={goal} {...common} />;
    case "schedule": return <ScheduleDialog request={request} goal={goal} {...common} />;
    case "proposal": return <ProposalDialog request={request} goal={goal} {...common} />;
  }
}
