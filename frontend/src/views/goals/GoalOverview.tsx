import type { Ref } from "react";
import { decline_goal_change, set_goal_status, tasks_by_goal } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, Goal, GoalSource, GoalStateEntryKind, GoalStatus, WorkspaceSnapshot } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { InlineError } from "../tasks/InlineError";
import { use_task_action } from "../tasks/use_task_action";
import { AddIcon, Badge, Button, Card, EditIcon, Field, Select, type BadgeTone } from "../ui";
import type { GoalDialogRequest } from "./dialogs/goal_dialog_request";
import { commit_goal, type Update } from "./goal_change";
import { GoalDirectoriesPanel } from "./GoalDirectoriesPanel";
import { GoalProgressWidget } from "./GoalProgressWidget";
import {
  CRITERION_STATUS_LABELS, ENTRY_KIND_LABELS, ENTRY_KINDS, GOAL_STATUS_LABELS, GOAL_STATUSES, GOAL_VIEW_TEXTS as T, JUDGEMENT_LABELS,
  STAGE_STATUS_LABELS, SOURCE_KIND_LABELS,
} from "./goal_texts";
import { LinkedTaskList } from "./LinkedTaskList";

export interface GoalSectionProps {
  readonly snapshot: WorkspaceSnapshot;
  readonly goal: Goal;
  readonly update: Update;
  readonly desktop: boolean;
  readonly onNotice: (text: string) => void;
  readonly onDialog: (request: GoalDialogRequest) => void;
  readonly onOpenTask: (task_id: string) => void;
}

interface Props extends GoalSectionProps {
  readonly progressRef: Ref<HTMLDivElement>;
  readonly onShowTasks: () => void;
  readonly onOpenAgents: () => void;
}

const CRITERION_TONE = { unverified: "neutral", satisfied: "success", unsatisfied: "danger" } as const satisfies Record<string, BadgeTone>;

// A goal's overview: progress, outcome and criteria, context with its pending
// changes, plan, linked tasks, agents, status, scope, reasons, the latest
// review and the working directories.
export function GoalOverview(props: Props) {
  const { snapshot, goal, onDialog, progressRef, onShowTasks, onOpenTask } = props;
  const { pick_text: pick } = use_language();
  const linked = tasks_by_goal(snapshot.tasks).get(goal.id) ?? [];
  const pending = goal.proposals.filter((proposal) => proposal.status === "pending");
  const latest_review = goal.reviews.at(-1);
  return (
    <div className="goal-overview">
      <div className="goal-overview-main">
        <Card as="section" className="goal-section" aria-label={pick(T.tasks_completed)}>
          <div ref={progressRef} className="goal-progress-anchor" tabIndex={-1}>
            <GoalProgressWidget goal={goal} tasks={snapshot.tasks} onOpenTasks={onShowTasks}
              onOpenCriterion={(criterion_id) => onDialog({ kind: "criterion", goalId: goal.id, criterionId: criterion_id })} />
          </div>
        </Card>
        <Card as="section" className="goal-section goal-outcome">
          <header className="goal-section-head">
            <h3>{pick(T.outcome_and_criteria)}</h3>
            <Button size="sm" onClick={() => onDialog({ kind: "revise", goalId: goal.id, version: goal.version })}>
              <EditIcon size={14} aria-hidden="true" />
              {pick(T.revise)}
            </Button>
          </header>
          {goal.expected === "" ? <p className="goal-empty-line">{pick(T.no_outcome)}</p> : <p className="goal-expected">{goal.expected}</p>}
          {goal.criteria.length > 0 && (
            <ol className="goal-criteria">
              {goal.criteria.map((criterion) => (
                <li key={criterion.id} data-criterion-id={criterion.id}>
                  <div className="goal-criterion-text">
                    <span>{criterion.text}</span>
                    {criterion.target !== undefined && criterion.target !== "" && <span className="goal-criterion-detail">{criterion.target}</span>}
                    {criterion.evidence !== "" && <span className="goal-criterion-detail">{criterion.evidence}</span>}
                  </div>
                  <Badge tone={CRITERION_TONE[criterion.status]}>{pick(CRITERION_STATUS_LABELS[criterion.status])}</Badge>
                  <Button size="sm" variant="ghost" onClick={() => onDialog({ kind: "criterion", goalId: goal.id, criterionId: criterion.id })}>
                    {pick(T.check)}
                  </Button>
                </li>
              ))}
            </ol>
          )}
          <p className="goal-section-note">{pick(T.criteria_note)}</p>
        </Card>
        <ContextSection {...props} />
        {pending.length > 0 && <PendingChanges {...props} pending={pending.map((proposal) => proposal.id)} />}
        <Card as="section" className="goal-section goal-plan">
          <header className="goal-section-head">
            <h3>{pick(T.progress_plan)}</h3>
            <Button size="sm" onClick={() => onDialog({ kind: "stage", goalId: goal.id, stageId: "" })}>
              <AddIcon size={14} aria-hidden="true" />
              {pick(T.add_stage)}
            </Button>
          </header>
          {goal.plan.length > 0 && (
            <ol className="goal-stages">
              {goal.plan.map((stage) => (
                <li key={stage.id}>
                  <div className="goal-stage-text">
                    <span>{stage.title}</span>
                    {stage.description !== "" && <span className="goal-criterion-detail">{stage.description}</span>}
                  </div>
                  <Badge tone={stage.status === "done" ? "success" : stage.status === "blocked" ? "danger" : stage.status === "active" ? "accent" : "neutral"}>
                    {pick(STAGE_STATUS_LABELS[stage.status])}
                  </Badge>
                  <Button size="sm" variant="ghost" onClick={() => onDialog({ kind: "stage", goalId: goal.id, stageId: stage.id })}>{pick(T.edit)}</Button>
                </li>
              ))}
            </ol>
          )}
        </Card>
        <Card as="section" className="goal-section goal-linked">
          <header className="goal-section-head">
            <h3>{pick(T.linked_tasks)}</h3>
            {linked.length > 0 && <Button size="sm" variant="ghost" onClick={onShowTasks}>{pick(T.view_all)}</Button>}
          </header>
          <LinkedTaskList snapshot={snapshot} tasks={linked.slice(0, 5)} onOpenTask={onOpenTask} />
        </Card>
      </div>
      <div className="goal-overview-side">
        <AgentsSection {...props} />
        <StatusSection {...props} />
        <Card as="section" className="goal-section">
          <h3>{pick(T.scope)}</h3>
          <p className={goal.constraints === "" ? "goal-empty-line" : undefined}>{goal.constraints === "" ? "—" : goal.constraints}</p>
          <h3>{pick(T.why)}</h3>
          <p className={goal.intent === "" ? "goal-empty-line" : undefined}>{goal.intent === "" ? "—" : goal.intent}</p>
          <h3>{pick(T.latest_review)}</h3>
          {latest_review === undefined ? <p className="goal-empty-line">{pick(T.no_reviews)}</p> : (
            <p><Badge>{pick(JUDGEMENT_LABELS[latest_review.judgement])}</Badge> {latest_review.summary}</p>
          )}
        </Card>
        <Card className="goal-section-card">
          <GoalDirectoriesPanel snapshot={snapshot} goal={goal} update={props.update} desktop={props.desktop} onNotice={props.onNotice} />
        </Card>
      </div>
    </div>
  );
}

function ContextSection({ goal, onDialog }: Props) {
  const { pick_text: pick } = use_language();
  const state = goal.currentState;
  const groups = ENTRY_KINDS
    .map((kind) => [kind, state.entries.filter((entry) => entry.kind === kind)] as const)
    .filter(([, entries]) => entries.length > 0);
  const unclear = state.summary === "" && state.entries.length === 0;
  const open = (entry_id?: string) =>
    onDialog({ kind: "context", goalId: goal.id, baseStateVersion: state.version, ...(entry_id !== undefined ? { entryId: entry_id } : {}) });
  return (
    <Card as="section" className="goal-section goal-context">
      <header className="goal-section-head">
        <h3>{pick(T.current_context)} <span className="goal-version">v{state.version}</span></h3>
        <Button size="sm" onClick={() => open()}>
          <EditIcon size={14} aria-hidden="true" />
          {pick(T.revise_context)}
        </Button>
      </header>
      {unclear && <p className="goal-empty-line">{pick(T.context_unclear)}</p>}
      {state.summary !== "" && <p className="goal-context-summary">{state.summary}</p>}
      {groups.map(([kind, entries]) => <EntryGroup key={kind} kind={kind} entries={entries} onEdit={open} />)}
    </Card>
  );
}

// The source's kind, and its label where that says more.
export function source_line(source: GoalSource, pick: (texts: BothTexts) => string): string {
  const kind = pick(SOURCE_KIND_LABELS[source.kind]);
  return source.label === "" || source.label === kind ? kind : `${kind} · ${source.label}`;
}

function EntryGroup({ kind, entries, onEdit }: { kind: GoalStateEntryKind; entries: Goal["currentState"]["entries"]; onEdit: (entry_id: string) => void }) {
  const { pick_text: pick } = use_language();
  return (
    <div className="goal-entry-group" data-kind={kind}>
      <h4>{pick(ENTRY_KIND_LABELS[kind])}</h4>
      <ul>
        {entries.map((entry) => (
          <li key={entry.id}>
            <span className="goal-entry-text">
              {entry.text}
              {entry.metric !== undefined && <span className="goal-criterion-detail">{`${entry.metric.name}: ${entry.metric.value}${entry.metric.unit === "" ? "" : ` ${entry.metric.unit}`}`}</span>}
            </span>
            <span className="goal-entry-source" title={entry.source.reference}>{source_line(entry.source, pick)}</span>
            <Button size="sm" variant="ghost" onClick={() => onEdit(entry.id)}>{pick(T.edit)}</Button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function PendingChanges({ goal, update, onNotice, onDialog, pending }: Props & { pending: readonly string[] }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const decline = (proposal_id: string) => void action.run(async () => {
    await commit_goal(update, goal.id, (found, language) => decline_goal_change(found, proposal_id, { language }));
    onNotice(pick(T.declined));
  });
  return (
    <Card as="section" className="goal-section goal-pending">
      <h3>{pick(T.pending_changes)}</h3>
      <ul>
        {goal.proposals.filter((proposal) => pending.includes(proposal.id)).map((proposal) => (
          <li key={proposal.id} data-proposal-id={proposal.id}>
            <span className="goal-entry-text">{proposal.title}<span className="goal-criterion-detail">{proposal.source.label}</span></span>
            <Button size="sm" variant="primary" onClick={() => onDialog({ kind: "proposal", goalId: goal.id, proposalId: proposal.id })}>{pick(T.review_change)}</Button>
            <Button size="sm" variant="ghost" disabled={action.busy} onClick={() => decline(proposal.id)}>{pick(T.decline)}</Button>
          </li>
        ))}
      </ul>
      <InlineError text={action.error} onDismiss={action.dismiss} />
    </Card>
  );
}

// Profiles assigned to the goal: running when a member made from the
// profile runs in one of the goal's tasks.
function profile_running(snapshot: WorkspaceSnapshot, goal: Goal, profile: AgentProfile): boolean {
  return snapshot.tasks.some((task) => task.goalId === goal.id && task.runs.some((run) =>
    run.members.some((member) => member.agentProfileId === profile.id && member.status === "running")));
}

function AgentsSection({ snapshot, goal, onOpenAgents }: Props) {
  const { pick_text: pick } = use_language();
  const assigned = snapshot.agents.filter((profile) => profile.assignedGoalIds.includes(goal.id));
  return (
    <Card as="section" className="goal-section goal-agents">
      <header className="goal-section-head">
        <h3>{pick(T.participating_agents)}</h3>
        <Button size="sm" variant="ghost" onClick={onOpenAgents}>{pick(T.manage)}</Button>
      </header>
      {assigned.length === 0 ? <p className="goal-empty-line">{pick(T.no_agents)}</p> : (
        <ul>
          {assigned.map((profile) => {
            const running = profile_running(snapshot, goal, profile);
            return (
              <li key={profile.id}>
                <span className="goal-entry-text">{profile.name}<span className="goal-criterion-detail">{profile.role}</span></span>
                <Badge tone={running ? "accent" : profile.enabled ? "success" : "neutral"}>
                  {pick(running ? T.agent_running : profile.enabled ? T.agent_available : T.agent_disabled)}
                </Badge>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}

function StatusSection({ goal, update, onNotice }: Props) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const choose = (status: GoalStatus) => void action.run(async () => {
    await commit_goal(update, goal.id, (found, language) => set_goal_status(found, status, { language }));
    onNotice(`${pick(T.status_updated)} ${pick(GOAL_STATUS_LABELS[status])}`);
  });
  return (
    <Card as="section" className="goal-section goal-status">
      <Field label={pick(T.goal_status)} hint={pick(T.status_note)}>
        <Select name="goalStatus" value={goal.status} disabled={action.busy} onChange={(event) => choose(event.target.value as GoalStatus)}>
          {GOAL_STATUSES.map((status) => <option key={status} value={status}>{pick(GOAL_STATUS_LABELS[status])}</option>)}
        </Select>
      </Field>
      <InlineError text={action.error} onDismiss={action.dismiss} />
    </Card>
  );
}
