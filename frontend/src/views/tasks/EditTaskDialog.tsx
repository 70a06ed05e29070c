import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskPriority, TaskRecord, WorkspaceSnapshot } from "../../state";
import { goal_directories, set_goal_directories } from "../../tasks/directories";
import { update_task } from "../../tasks/update_task";
import { Button, DateInput, Dialog, DialogActions, Field, Select, Textarea, TextInput } from "../ui";
import { InlineError } from "./InlineError";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action } from "./use_task_action";

const PRIORITY_LABELS = { low: T.priority_low, normal: T.priority_normal, high: T.priority_high } as const;

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly task: TaskRecord;
  readonly onClose: () => void;
}

export function EditTaskDialog({ snapshot, task, onClose }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [title, set_title] = useState(task.title);
  const [goal_id, set_goal_id] = useState(task.goalId ?? "");
  const [priority, set_priority] = useState<TaskPriority>(task.priority ?? "normal");
  const [delivery, set_delivery] = useState(task.delivery ?? "");
  const [deadline, set_deadline] = useState(task.deadline ?? "");
  const [acceptance, set_acceptance] = useState(task.acceptance ?? "");
  const [directory, set_directory] = useState(task.directory);
  const [stage_id, set_stage_id] = useState(task.stageId ?? "");
  const [dependencies, set_dependencies] = useState<readonly string[]>(task.dependencies ?? []);
  const subtask = (task.parentTaskId ?? "") !== "";
  const goal = snapshot.goals.find((candidate) => candidate.id === goal_id);
  const goal_list = goal === undefined ? [] : goal_directories(snapshot, goal);
  const candidates = snapshot.tasks.filter((other) => other.id !== task.id && other.demo !== true && other.kind !== "goal_assistant");
  const choose = ports.choose_directory;

  const save = () => void action.run(async () => {
    // A goal without directories gets its managed directory, asked for before
    // the update and stored by it unless the goal has some by then.
    const managed = goal !== undefined && goal_list.length === 0 && ports.managed_directory !== null
      ? await ports.managed_directory(goal.id)
      : "";
    await ports.update_with_revert((current) => {
      let next = current;
      const goal_now = next.goals.find((candidate) => candidate.id === goal_id);
      if (goal_now !== undefined && managed !== "" && goal_directories(next, goal_now).length === 0) {
        next = set_goal_directories(next, goal_now.id, [managed]);
      }
      return update_task(next, task.id, {
        title, acceptance, delivery, deadline, directory, priority, dependencies,
        goalId: goal_id === "" ? undefined : goal_id,
        stageId: stage_id === "" ? undefined : stage_id,
      });
    });
    onClose();
    ports.notice(pick(T.task_updated));
  });

  return (
    <Dialog title={pick(T.edit_task)} className="edit-task-dialog" onClose={onClose}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <Field label={pick(T.name)}>
          <TextInput name="title" required value={title} onChange={(event) => set_title(event.target.value)} />
        </Field>
        <Field label={pick(T.goal)} hint={subtask ? pick(T.subtask_goal_locked) : undefined}>
          <Select
            name="goal"
            value={goal_id}
            disabled={subtask}
            onChange={(event) => {
              set_goal_id(event.target.value);
              set_stage_id("");
            }}
          >
            <option value="">{pick(T.standalone)}</option>
            {snapshot.goals.map((candidate) => <option key={candidate.id} value={candidate.id}>{candidate.title}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.priority)}>
          <Select name="priority" value={priority} onChange={(event) => set_priority(event.target.value as TaskPriority)}>
            {(["low", "normal", "high"] as const).map((each) => <option key={each} value={each}>{pick(PRIORITY_LABELS[each])}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.delivery)}>
          <TextInput name="delivery" value={delivery} onChange={(event) => set_delivery(event.target.value)} />
        </Field>
        <Field label={pick(T.deadline)}>
          <DateInput name="deadline" value={deadline} onChange={set_deadline} />
        </Field>
        <Field label={pick(T.acceptance)}>
          <Textarea name="acceptance" value={acceptance} onChange={(event) => set_acceptance(event.target.value)} />
        </Field>
        <Field label={pick(T.working_directory)}>
          {goal !== undefined ? (
            <p className="directory-note">
              {goal_list.length > 0 ? goal_list.join(" · ") : pick(T.dedicated_goal_directory)}
              <small>{pick(T.inherited_from_goal)}</small>
            </p>
          ) : (
            <span className="directory-field">
              <TextInput name="directory" value={directory} onChange={(event) => set_directory(event.target.value)} />
              {choose !== null && (
                <Button
                  onClick={() => void action.run(async () => {
                    const chosen = await choose();
                    if (chosen !== null) set_directory(chosen);
                  })}
                >
                  {pick(T.choose_directory)}
                </Button>
              )}
            </span>
          )}
        </Field>
        <Field label={pick(T.stage)}>
          <Select name="stage" value={stage_id} disabled={goal === undefined} onChange={(event) => set_stage_id(event.target.value)}>
            <option value="">{pick(T.unassigned)}</option>
            {(goal?.plan ?? []).map((stage) => <option key={stage.id} value={stage.id}>{stage.title}</option>)}
          </Select>
        </Field>
        <fieldset className="dependency-checklist">
          <legend>{pick(T.dependencies)}</legend>
          {candidates.length === 0 && <p>{pick(T.no_dependencies_available)}</p>}
          {candidates.map((other) => (
            <label key={other.id}>
              <input
                type="checkbox"
                checked={dependencies.includes(other.id)}
                onChange={(event) => set_dependencies((current) =>
                  event.target.checked ? [...current, other.id] : current.filter((id) => id !== other.id))}
              />
              <span>{other.title}</span>
            </label>
          ))}
        </fieldset>
        <InlineError text={action.error} onDismiss={action.dismiss} />
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={action.busy}>{pick(T.save)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
