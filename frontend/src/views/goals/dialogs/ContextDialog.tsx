import { useState } from "react";
import { update_goal_context } from "../../../goals";
import { use_language } from "../../../i18n/LanguageProvider";
import type { Goal, GoalSourceKind, GoalStateEntryKind } from "../../../state";
import { use_task_action } from "../../tasks/use_task_action";
import { Field, Select, Textarea, TextInput } from "../../ui";
import { commit_goal } from "../goal_change";
import { ENTRY_KIND_LABELS, ENTRY_KINDS, GOAL_VIEW_TEXTS as T, SOURCE_KIND_LABELS, SOURCE_KINDS } from "../goal_texts";
import { GoalDialogFrame } from "./GoalDialogFrame";
import type { GoalDialogProps } from "./goal_dialog_request";

// "Update context": the overall description and one entry, new or revised,
// with its source; saved against the context version the dialog opened on.
export function ContextDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"context"> & { goal: Goal }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const revised = goal.currentState.entries.find((entry) => entry.id === request.entryId);
  const [fields, set_fields] = useState(() => ({
    summary: goal.currentState.summary,
    entryKind: revised?.kind ?? ("fact"),
    entryText: revised?.text ?? "",
    sourceKind: revised?.source.kind ?? ("user"),
    sourceLabel: revised?.source.label ?? "",
    sourceReference: revised?.source.reference ?? "",
    metricName: revised?.metric?.name ?? "",
    metricValue: revised?.metric === undefined ? "" : String(revised.metric.value),
    metricUnit: revised?.metric?.unit ?? "",
    metricDefinition: revised?.metric?.definition ?? "",
    reason: "",
  }));
  const change = (patch: Partial<typeof fields>) => set_fields((current) => ({ ...current, ...patch }));
  const submit = () => void action.run(async () => {
    await commit_goal(update, request.goalId, (found, language) => update_goal_context(found, {
      ...fields,
      baseStateVersion: request.baseStateVersion,
      ...(revised !== undefined ? { revisedEntryId: revised.id } : {}),
    }, { language }));
    onDone(pick(T.saved_traceable));
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_context)} className="goal-context-dialog" action={action} onSubmit={submit} onClose={onClose}>
      <Field label={pick(T.context_summary)}>
        <Textarea name="summary" rows={3} value={fields.summary} onChange={(event) => change({ summary: event.target.value })} />
      </Field>
      <div className="goal-dialog-row">
        <Field label={pick(T.entry_kind)}>
          <Select name="entryKind" value={fields.entryKind} onChange={(event) => change({ entryKind: event.target.value as GoalStateEntryKind })}>
            {ENTRY_KINDS.map((kind) => <option key={kind} value={kind}>{pick(ENTRY_KIND_LABELS[kind])}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.source_kind)}>
          <Select name="sourceKind" value={fields.sourceKind} onChange={(event) => change({ sourceKind: event.target.value as GoalSourceKind })}>
            {SOURCE_KINDS.map((kind) => <option key={kind} value={kind}>{pick(SOURCE_KIND_LABELS[kind])}</option>)}
          </Select>
        </Field>
      </div>
      <Field label={pick(revised === undefined ? T.entry_text : T.entry_revised)}>
        <Textarea name="entryText" rows={2} value={fields.entryText} onChange={(event) => change({ entryText: event.target.value })} />
      </Field>
      {fields.entryKind === "metric" && (
        <div className="goal-dialog-row">
          <Field label={pick(T.metric_name)}>
            <TextInput name="metricName" value={fields.metricName} onChange={(event) => change({ metricName: event.target.value })} />
          </Field>
          <Field label={pick(T.metric_value)}>
            <TextInput name="metricValue" inputMode="decimal" value={fields.metricValue} onChange={(event) => change({ metricValue: event.target.value })} />
          </Field>
          <Field label={pick(T.metric_unit)}>
            <TextInput name="metricUnit" value={fields.metricUnit} onChange={(event) => change({ metricUnit: event.target.value })} />
          </Field>
        </div>
      )}
      {fields.entryKind === "metric" && (
        <Field label={pick(T.metric_definition)}>
          <TextInput name="metricDefinition" value={fields.metricDefinition} onChange={(event) => change({ metricDefinition: event.target.value })} />
        </Field>
      )}
      <div className="goal-dialog-row">
        <Field label={pick(T.source_label)}>
          <TextInput name="sourceLabel" value={fields.sourceLabel} placeholder={pick(SOURCE_KIND_LABELS[fields.sourceKind])}
            onChange={(event) => change({ sourceLabel: event.target.value })} />
        </Field>
        <Field label={pick(T.source_reference)}>
          <TextInput name="sourceReference" value={fields.sourceReference} onChange={(event) => change({ sourceReference: event.target.value })} />
        </Field>
      </div>
      <Field label={pick(T.reason)}>
        <TextInput name="reason" value={fields.reason} onChange={(event) => change({ reason: event.target.value })} />
      </Field>
    </GoalDialogFrame>
  );
}
