import type { TaskRun } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

function date_and_time(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
}

// What a past run started from, as recorded when it started.
export function PastRunSnapshot({ run }: { run: TaskRun }) {
  const { pick_text: pick } = use_language();
  const task = run.context?.task;
  const goal = run.context?.goal;
  const acceptance = task?.acceptance.trim() ?? "";
  return (
    <section className="past-run-snapshot">
      <h3>{pick(T.snapshot_title)}</h3>
      <p>{pick(T.executed_on) + date_and_time(run.createdAt) + pick(T.executed_on_tail)}</p>
      <h4>{pick(T.task_requirements)}</h4>
      <p className="snapshot-title">{task?.title ?? ""}</p>
      <p>{acceptance !== "" ? acceptance : pick(T.no_acceptance)}</p>
      {goal !== undefined && (
        <div className="snapshot-goal">
          <p>{`${goal.title} · ${pick(T.goal_label)} v${goal.version}`}</p>
          {goal.expected !== "" && <p>{goal.expected}</p>}
          <p>{`${pick(T.state_at_time)} · v${goal.currentState.version}`}</p>
          {goal.currentState.summary !== "" && <p>{goal.currentState.summary}</p>}
          <ul>
            {goal.currentState.entries.map((entry) => (
              <li key={entry.id}>{`${entry.text} · ${entry.source.label}`}</li>
            ))}
          </ul>
        </div>
      )}
      <h4>{pick(T.role_snapshot)}</h4>
      <ul>
        {run.members.map((member) => (
          <li key={member.id}>
            <strong>{`${member.name} · ${member.role}`}</strong>
            <p>{member.instructions?.trim() ? member.instructions : pick(T.no_instructions)}</p>
          </li>
        ))}
      </ul>
    </section>
  );
}
