import { useState } from "react";
import { create_goal, criteria_from_lines, revise_goal, commit_goal_change } from "../../../goals";
import { active_language } from "../../../i18n/language";
import { use_language } from "../../../i18n/LanguageProvider";
import { assign, type Goal } from "../../../state";
import { use_task_action } from "../../tasks/use_task_action";
import { DateInput, Field, Textarea, TextInput } from "../../ui";
import { commit_goal } from "../goal_change";
import { GOAL_VIEW_TEXTS as T } from "../goal_texts";
import { GoalDialogFrame } from "./GoalDialogFrame";
import type { GoalDialogProps } from "./goal_dialog_request";

interface Props extends GoalDialogProps<"create" | "revise"> {
  // The goal revised; none when a goal is created.
  readonly goal?: Goal;
  // The new goal, to be shown.
  readonly onCreated?: (goal_id: string) => void;
}

// "Create goal" and "Revise goal and success criteria": the definition's
// fields with the criteria one per line. A revision is refused when the goal
// was revised since the dialog opened.
export function GoalDefinitionDialog({ request, goal, update, onDone, onClose, onCreated }: Props) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const revising = request.kind === "revise";
  const [fields, set_fields] = useState(() => ({
    title: goal?.title ?? "",
    intent: goal?.intent ?? "",
    expected: goal?.expected ?? "",
    constraints: goal?.constraints ?? "",
    deadline: goal?.deadline ?? "",
    criteria: goal?.criteria.map((criterion) => criterion.text).join("\n") ?? "",
    summary: "",
    reason: "",
  }));
  const change = (patch: Partial<typeof fields>) => set_fields((current) => ({ ...current, ...patch }));
  const submit = () => void action.run(async () => {
    if (request.kind === "revise") {
      await commit_goal(update, request.goalId, (found, language) => revise_goal(found, {
        title: fields.title, intent: fields.intent, expected: fields.expected, constraints: fields.constraints,
        deadline: fields.deadline, criteria: criteria_from_lines(found, fields.criteria), reason: fields.reason,
      }, { language }), { version: request.version });
      onDone(pick(T.saved_traceable));
      return;
    }
    const made = create_goal({
      title: fields.title, intent: fields.intent, expected: fields.expected, constraints: fields.constraints,
      deadline: fields.deadline, currentSummary: fields.summary, criteria: fields.criteria.split("\n"),
    }, { language: active_language() });
    await commit_goal_change(update, (snapshot) => assign(snapshot, { goals: [...snapshot.goals, made], activeGoalId: made.id }));
    onCreated?.(made.id);
    onDone(pick(T.goal_created));
  });
  return (
    <GoalDialogFrame title={pick(revising ? T.dialog_revise : T.dialog_create)} className="goal-definition-dialog" action={action}
      submit={revising ? undefined : pick(T.dialog_create)} onSubmit={submit} onClose={onClose}>
      <Field label={pick(T.title)}>
        <TextInput name="title" value={fields.title} onChange={(event) => change({ title: event.target.value })} />
      </Field>
      <Field label={pick(T.expected)}>
        <Textarea name="expected" rows={2} value={fields.expected} onChange={(event) => change({ expected: event.target.value })} />
      </Field>
      <Field label={pick(T.criteria_lines)}>
        <Textarea name="criteria" rows={4} value={fields.criteria} onChange={(event) => change({ criteria: event.target.value })} />
      </Field>
      <Field label={pick(T.intent)}>
        <Textarea name="intent" rows={2} value={fields.intent} onChange={(event) => change({ intent: event.target.value })} />
      </Field>
      <Field label={pick(T.constraints)}>
        <Textarea name="constraints" rows={2} value={fields.constraints} onChange={(event) => change({ constraints: event.target.value })} />
      </Field>
      <Field label={pick(T.target_date)}>
        <DateInput name="deadline" value={fields.deadline} onChange={(deadline) => change({ deadline })} />
      </Field>
      {revising ? (
        <Field label={pick(T.reason)}>
          <TextInput name="reason" value={fields.reason} onChange={(event) => change({ reason: event.target.value })} />
        </Field>
      ) : (
        <Field label={pick(T.current_summary)}>
          <Textarea name="summary" rows={2} value={fields.summary} onChange={(event) => change({ summary: event.target.value })} />
        </Field>
      )}
    </GoalDialogFrame>
  );
}
