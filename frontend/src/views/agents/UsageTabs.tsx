import type { ProfileUsage } from "../../agents";
import { effort_label } from "../../runtimes/efforts";
import { use_language } from "../../i18n/LanguageProvider";
import { MEMBER_STATUS_LABELS } from "../../navigation/labels";
import type { AgentProfile, Goal, WorkspaceSettings } from "../../state";
import { format_month_day_time } from "../../text/time";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { Badge, Button, EmptyState, Menu, MenuCheckboxItem, MenuContent, MenuTrigger } from "../ui";
import { AGENTS_TEXTS as T } from "./agents_texts";

interface GoalsProps {
  readonly profile: AgentProfile;
  readonly goals: readonly Goal[];
  readonly usage: ProfileUsage;
  readonly busy: boolean;
  readonly onCreateTask: (goal_id: string) => void;
  readonly onLinks: (goal_ids: readonly string[]) => void;
}

// The goals the profile takes part in; a disabled profile may only drop links.
export function GoalsTab({ profile, goals, usage, busy, onCreateTask, onLinks }: GoalsProps) {
  const { pick_text: pick } = use_language();
  const linked = goals.filter((goal) => profile.assignedGoalIds.includes(goal.id));
  const toggle = (goal_id: string, on: boolean) =>
    onLinks(on ? [...profile.assignedGoalIds, goal_id] : profile.assignedGoalIds.filter((id) => id !== goal_id));
  return (
    <div className="agent-usage">
      <div className="agent-usage-actions">
        <Menu>
          <MenuTrigger asChild>
            <Button size="sm" disabled={busy || goals.length === 0}>{pick(T.manage_goal_links)}</Button>
          </MenuTrigger>
          <MenuContent className="agent-goal-links">
            {goals.map((goal) => {
              const on = profile.assignedGoalIds.includes(goal.id);
              return (
                <MenuCheckboxItem key={goal.id} checked={on} disabled={!on && !profile.enabled}
                  onSelect={(event) => event.preventDefault()} onCheckedChange={(checked) => toggle(goal.id, checked === true)}>
                  {goal.title}
                </MenuCheckboxItem>
              );
            })}
          </MenuContent>
        </Menu>
      </div>
      {linked.length === 0 ? <EmptyState title={pick(goals.length === 0 ? T.no_goals : T.no_goal_links)} /> : (
        <ul className="agent-rows">
          {linked.map((goal) => {
            const count = usage.tasks.filter((task) => task.goalId === goal.id).length;
            return (
              <li key={goal.id} className="agent-row">
                <span className="agent-row-title">{goal.title}</span>
                <span className="agent-row-meta">{`${count} ${pick(T.tasks_unit)}`}</span>
                <Button size="sm" disabled={!profile.enabled} onClick={() => onCreateTask(goal.id)}>{pick(T.create_task)}</Button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

interface TasksProps {
  readonly usage: ProfileUsage;
  readonly goals: readonly Goal[];
  readonly onOpenTask: (task_id: string) => void;
}

// The tasks that have a member or a run member from the profile.
export function TasksTab({ usage, goals, onOpenTask }: TasksProps) {
  const { pick_text: pick } = use_language();
  if (usage.tasks.length === 0) return <EmptyState title={pick(T.no_tasks)} />;
  return (
    <ul className="agent-rows">
      {usage.tasks.map((task) => {
        const goal = goals.find((candidate) => candidate.id === task.goalId);
        const runs = usage.executions.filter((execution) => execution.task === task).length;
        return (
          <li key={task.id} className="agent-row">
            <span className="agent-row-title">{task.title}</span>
            <span className="agent-row-meta">{`${goal?.title ?? pick(T.independent_task)} · ${runs} ${pick(T.member_runs)}`}</span>
            <Button size="sm" onClick={() => onOpenTask(task.id)}>{pick(T.open_task)}</Button>
          </li>
        );
      })}
    </ul>
  );
}

interface RunsProps {
  readonly profile: AgentProfile;
  readonly usage: ProfileUsage;
  readonly settings: WorkspaceSettings;
  readonly onViewTrace: (task_id: string, run_id: string, member_id: string) => void;
}

// The profile's members in runs, newest first, then its versions, newest first.
export function RunsTab({ profile, usage, settings, onViewTrace }: RunsProps) {
  const { pick_text: pick, language } = use_language();
  const runtime_name = (id: string) => settings.runtimes.find((runtime) => runtime.id === id)?.name ?? id;
  return (
    <div className="agent-usage">
      <h3>{pick(T.executions)}</h3>
      {usage.executions.length === 0 ? <EmptyState title={pick(T.no_executions)} /> : (
        <ul className="agent-rows">
          {usage.executions.map(({ task, run, member }) => (
            <li key={`${run.id}/${member.id}`} className="agent-row agent-execution" data-run-id={run.id}>
              <RuntimeLogo runtimeId={member.runtimeId} adapter={member.runtime.adapter} label={member.runtime.name} />
              <span className="agent-row-title">{task.title}</span>
              <span className="agent-row-meta">
                {`${member.runtime.name} / ${member.model !== "" ? member.model : pick(T.runtime_default_model)} · ${pick(T.profile_mark)}`
                  + ` v${member.agentProfileVersion ?? pick(T.no_version)} · ${format_month_day_time(run.createdAt, language)}`}
              </span>
              <Badge tone={member.status === "running" ? "accent" : member.status === "failed" ? "danger" : "neutral"}>
                {pick(MEMBER_STATUS_LABELS[member.status])}
              </Badge>
              <Button size="sm" onClick={() => onViewTrace(task.id, run.id, member.id)}>{pick(T.view_trace)}</Button>
            </li>
          ))}
        </ul>
      )}
      <h3>{pick(T.versions)}</h3>
      <ol className="agent-rows agent-versions">
        {[...profile.history].reverse().map((revision) => {
          const { snapshot } = revision;
          const effort = snapshot.reasoningEffort === undefined ? pick(T.model_default) : pick(effort_label(snapshot.reasoningEffort));
          return (
            <li key={revision.version} className="agent-row agent-version">
              <span className="agent-version-number">{`v${revision.version}`}</span>
              <span className="agent-row-title">{revision.summary}</span>
              <span className="agent-row-meta">
                {`${snapshot.name} · ${runtime_name(snapshot.runtimeId)} / ${snapshot.modelId !== "" ? snapshot.modelId : pick(T.default_model)} / ${effort}`}
              </span>
              <span className="agent-row-meta">{format_month_day_time(revision.createdAt, language)}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
