import { useState } from "react";
import { assess_goal_review, check_goal_criterion, next_action_lines, record_goal_review, save_goal_stage } from "../../../goals";
import { use_language } from "../../../i18n/LanguageProvider";
import type { Goal, GoalCriterionStatus, GoalJudgement, GoalStageStatus } from "../../../state";
import { use_task_action } from "../../tasks/use_task_action";
import { Field, Select, Textarea, TextInput } from "../../ui";
import { commit_goal } from "../goal_change";
import {
  CRITERION_STATUS_LABELS, CRITERION_STATUSES, GOAL_VIEW_TEXTS as T, JUDGEMENT_LABELS, JUDGEMENTS, STAGE_STATUS_LABELS, STAGE_STATUSES,
} from "../goal_texts";
import { format_goal_time } from "../relative_time";
import { GoalDialogFrame } from "./GoalDialogFrame";
import type { GoalDialogProps } from "./goal_dialog_request";

// "Check success criterion": a verdict and its evidence.
export function CriterionDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"criterion"> & { goal: Goal }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const criterion = goal.criteria.find((candidate) => candidate.id === request.criterionId);
  const [status, set_status] = useState<GoalCriterionStatus>(criterion?.status ?? "unverified");
  const [evidence, set_evidence] = useState(criterion?.evidence ?? "");
  const submit = () => void action.run(async () => {
    await commit_goal(update, request.goalId, (found, language) => check_goal_criterion(found, request.criterionId, status, evidence, { language }));
    onDone(pick(T.saved_traceable));
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_criterion)} className="goal-criterion-dialog" action={action} onSubmit={submit} onClose={onClose}>
      {criterion !== undefined && <p className="goal-dialog-subject">{criterion.text}</p>}
      {criterion?.target !== undefined && criterion.target !== "" && <p className="goal-dialog-note">{criterion.target}</p>}
      <Field label={pick(T.criterion_status)}>
        <Select name="status" value={status} onChange={(event) => set_status(event.target.value as GoalCriterionStatus)}>
          {CRITERION_STATUSES.map((value) => <option key={value} value={value}>{pick(CRITERION_STATUS_LABELS[value])}</option>)}
        </Select>
      </Field>
      <Field label={pick(T.evidence)}>
        <Textarea name="evidence" rows={3} value={evidence} onChange={(event) => set_evidence(event.target.value)} />
      </Field>
    </GoalDialogFrame>
  );
}

// "Edit stage": a new stage (proposed as planned) or one of the plan's.
export function StageDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"stage"> & { goal: Goal }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const stage = goal.plan.find((candidate) => candidate.id === request.stageId);
  const [fields, set_fields] = useState(() => ({
    title: stage?.title ?? "", description: stage?.description ?? "", status: stage?.status ?? ("planned"),
  }));
  const change = (patch: Partial<typeof fields>) => set_fields((current) => ({ ...current, ...patch }));
  const submit = () => void action.run(async () => {
    await commit_goal(update, request.goalId, (found, language) => save_goal_stage(found, { id: stage?.id ?? "", ...fields }, { language }));
    onDone();
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_stage)} className="goal-stage-dialog" action={action} onSubmit={submit} onClose={onClose}>
      <Field label={pick(T.stage_title)}>
        <TextInput name="title" value={fields.title} onChange={(event) => change({ title: event.target.value })} />
      </Field>
      <Field label={pick(T.description)}>
        <Textarea name="description" rows={3} value={fields.description} onChange={(event) => change({ description: event.target.value })} />
      </Field>
      <Field label={pick(T.stage_status)}>
        <Select name="status" value={fields.status} onChange={(event) => change({ status: event.target.value as GoalStageStatus })}>
          {STAGE_STATUSES.map((value) => <option key={value} value={value}>{pick(STAGE_STATUS_LABELS[value])}</option>)}
        </Select>
      </Field>
    </GoalDialogFrame>
  );
}

// "Record review": a judgement, its conclusion and evidence, and the next
// actions one per line; opened on a weekly snapshot, its assessment.
export function ReviewDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"review"> & { goal: Goal }) {
  const { pick_text: pick, language } = use_language();
  const action = use_task_action();
  const [fields, set_fields] = useState({ judgement: "unknown" as GoalJudgement, summary: "", evidence: "", next: "" });
  const change = (patch: Partial<typeof fields>) => set_fields((current) => ({ ...current, ...patch }));
  const assessed = goal.reviews.find((review) => review.id === request.reviewId);
  const submit = () => void action.run(async () => {
    const input = {
      judgement: fields.judgement, summary: fields.summary, evidence: fields.evidence, nextActions: next_action_lines(fields.next),
    };
    await commit_goal(update, request.goalId, (found, stored_language) => (request.reviewId === undefined
      ? record_goal_review(found, input, { language: stored_language })
      : assess_goal_review(found, request.reviewId, input, { language: stored_language })));
    onDone(pick(T.saved_traceable));
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_review)} className="goal-review-dialog" action={action} onSubmit={submit} onClose={onClose}>
      {assessed !== undefined && (
        <p className="goal-dialog-subject">{`${pick(T.weekly)} · ${format_goal_time(assessed.createdAt, language)}`}</p>
      )}
      <Field label={pick(T.judgement)}>
        <Select name="judgement" value={fields.judgement} onChange={(event) => change({ judgement: event.target.value as GoalJudgement })}>
          {JUDGEMENTS.map((value) => <option key={value} value={value}>{pick(JUDGEMENT_LABELS[value])}</option>)}
        </Select>
      </Field>
      <Field label={pick(T.review_summary)}>
        <Textarea name="summary" rows={3} value={fields.summary} onChange={(event) => change({ summary: event.target.value })} />
      </Field>
      <Field label={pick(T.evidence)}>
        <Textarea name="evidence" rows={3} value={fields.evidence} onChange={(event) => change({ evidence: event.target.value })} />
      </Field>
      <Field label={pick(T.next_action_lines)}>
        <Textarea name="nextActions" rows={3} value={fields.next} onChange={(event) => change({ next: event.target.value })} />
      </Field>
    </GoalDialogFrame>
  );
}
