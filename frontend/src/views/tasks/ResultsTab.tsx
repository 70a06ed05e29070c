import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { Goal, TaskRecord, TaskResult } from "../../state";
import { propose_task_result, task_result_proposed } from "../../goals/proposals";
import { update_goal } from "../../goals/workspace";
import { task_has_running_member } from "../../tasks/activity";
import { review_task_result, submit_task_result } from "../../tasks/results";
import { Badge, Button, Select, TextInput, type BadgeTone } from "../ui";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T, VERDICT_LABELS } from "./task_texts";
import type { TaskAction } from "./use_task_action";
import type { BothTexts } from "../../text/both_texts";

const VERDICT_TONES: Record<TaskResult["verdict"], BadgeTone> = { submitted: "warning", accepted: "success", rejected: "danger" };

interface Props {
  readonly task: TaskRecord;
  readonly goal: Goal | undefined;
  readonly action: TaskAction;
}

// Why "Accept" is not offered for a result, or nothing when it is.
function accept_block(task: TaskRecord, result: TaskResult): BothTexts | undefined {
  if ((task.results ?? []).at(-1)?.id !== result.id) return T.review_latest;
  if (result.requirementsVersion !== (task.requirementsVersion ?? 0)) return T.requirements_changed;
  return undefined;
}

export function ResultsTab({ task, goal, action }: Props) {
  const { pick_text: pick, language } = use_language();
  const ports = use_task_ports();
  const [summary, set_summary] = useState("");
  const [evidence, set_evidence] = useState("");
  const [run_id, set_run_id] = useState("");
  const [note, set_note] = useState("");
  const running = task_has_running_member(task);
  const results = task.results ?? [];
  const change = (edit: (each: TaskRecord) => TaskRecord) => ports.update_with_revert(task_transform(task.id, edit));

  const submit = () => void action.run(async () => {
    await change((each) => submit_task_result(each, { summary, evidence, ...(run_id !== "" ? { runId: run_id } : {}) }));
    set_summary("");
    set_evidence("");
    set_run_id("");
  });
  const review = (result: TaskResult, accept: boolean) =>
    void action.run(() => change((each) => review_task_result(each, result.id, accept, note)));
  const propose = (result: TaskResult) => {
    if (goal === undefined) return;
    void action.run(() => ports.update_with_revert((snapshot) =>
      update_goal(snapshot, goal.id, (current) => propose_task_result(current, task, result, { language }))));
  };

  return (
    <div className="results-tab">
      <div className="result-form">
        <TextInput aria-label={pick(T.result_summary)} placeholder={pick(T.result_summary)} value={summary} onChange={(event) => set_summary(event.target.value)} />
        <TextInput aria-label={pick(T.result_evidence)} placeholder={pick(T.result_evidence)} value={evidence} onChange={(event) => set_evidence(event.target.value)} />
        <Select aria-label={pick(T.run_prefix).trim()} value={run_id} onChange={(event) => set_run_id(event.target.value)}>
          <option value="">{pick(T.provided_by_user)}</option>
          {task.runs.map((run, index) => <option key={run.id} value={run.id}>{pick(T.run_prefix) + String(index + 1)}</option>)}
        </Select>
        <Button className="submit-result" disabled={running || summary.trim() === "" || action.busy} onClick={submit}>
          {pick(T.submit_result)}
        </Button>
      </div>
      {results.some((result) => result.verdict === "submitted") && (
        <TextInput className="review-evidence" aria-label={pick(T.review_evidence)} placeholder={pick(T.review_evidence)} value={note} onChange={(event) => set_note(event.target.value)} />
      )}
      <ol className="result-list">
        {[...results].reverse().map((result) => {
          const block = accept_block(task, result);
          const proposed = goal !== undefined && task_result_proposed(goal, result.id);
          return (
            <li key={result.id} className="result" data-verdict={result.verdict}>
              <Badge className="verdict-badge" tone={VERDICT_TONES[result.verdict]}>{pick(VERDICT_LABELS[result.verdict])}</Badge>
              <time dateTime={result.createdAt}>{new Date(result.createdAt).toLocaleString()}</time>
              <p className="result-summary">{result.summary}</p>
              <p className="result-evidence">
                {(result.evidence.trim() !== "" ? result.evidence : pick(T.no_evidence))
                  + (result.runId !== undefined ? pick(T.run_mark) + result.runId.slice(0, 8) : "")}
              </p>
              {result.reviewNote !== undefined && <p className="review-note">{result.reviewNote}</p>}
              {result.verdict === "submitted" && (
                <span className="review-actions">
                  <Button size="sm" variant="primary" disabled={block !== undefined || action.busy} title={block === undefined ? undefined : pick(block)} onClick={() => review(result, true)}>
                    {pick(T.accept)}
                  </Button>
                  <Button size="sm" disabled={action.busy} onClick={() => review(result, false)}>{pick(T.return_result)}</Button>
                </span>
              )}
              {goal !== undefined && (
                <Button size="sm" variant="ghost" className="propose-context" disabled={proposed || action.busy} onClick={() => propose(result)}>
                  {pick(proposed ? T.goal_update_proposed : T.propose_context)}
                </Button>
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
