import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskMode, WorkspaceSnapshot } from "../../state";
import { create_task_from_dialog, type DialogExecutor } from "../../tasks/create_from_dialog";
import { Button, DateInput, Dialog, DialogActions, Field, Select, Textarea, TextInput } from "../ui";
import { InlineError } from "./InlineError";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as T } from "./task_texts";
import { use_task_action } from "./use_task_action";

// What a variant of the dialog fills in before the person types.
export type NewTaskPreset =
  | { readonly kind: "blank" }
  | { readonly kind: "goal"; readonly goalId: string; readonly title?: string }
  | { readonly kind: "profile"; readonly profileId: string; readonly goalId?: string }
  | { readonly kind: "subtask"; readonly parentTaskId: string }
  | { readonly kind: "duplicate"; readonly taskId: string };

interface Fields {
  title: string;
  goalId: string;
  parentTaskId: string;
  directory: string;
  acceptance: string;
  delivery: string;
  deadline: string;
  executor: string;
  mode: TaskMode;
}

const AGENT = "agent";
const HUMAN = "human";
const PROFILE = "profile:";

// The fields as the dialog opens: reset, then the variant's presets.
export function initial_fields(snapshot: WorkspaceSnapshot, preset: NewTaskPreset): Fields {
  const fields: Fields = {
    title: "", goalId: "", parentTaskId: "", directory: snapshot.settings.defaultDirectory ?? "",
    acceptance: "", delivery: "", deadline: "", executor: AGENT, mode: snapshot.settings.defaultMode ?? "solo",
  };
  const find = (id: string) => snapshot.tasks.find((task) => task.id === id);
  switch (preset.kind) {
    case "blank":
      return fields;
    case "goal":
      return { ...fields, goalId: preset.goalId, title: preset.title ?? "" };
    case "profile":
      return { ...fields, executor: PROFILE + preset.profileId, goalId: preset.goalId ?? "" };
    case "subtask": {
      const parent = find(preset.parentTaskId);
      return { ...fields, parentTaskId: preset.parentTaskId, goalId: parent?.goalId ?? "", directory: parent?.directory ?? "" };
    }
    case "duplicate": {
      const source = find(preset.taskId);
      if (source === undefined) return fields;
      return { ...fields, title: source.title, mode: source.mode, goalId: source.goalId ?? "", directory: source.directory };
    }
  }
}

function executor_of(value: string): DialogExecutor {
  if (value === HUMAN) return { kind: "human" };
  if (value.startsWith(PROFILE)) return { kind: "profile", profileId: value.slice(PROFILE.length) };
  return { kind: "agent" };
}

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly preset: NewTaskPreset;
  readonly onClose: () => void;
  // The new task, now the active one, and its goal when it has one.
  readonly onCreated: (task_id: string, goal_id: string | undefined) => void;
}

export function NewTaskDialog({ snapshot, preset, onClose, onCreated }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [fields, set_fields] = useState(() => initial_fields(snapshot, preset));
  const change = (patch: Partial<Fields>) => set_fields((current) => ({ ...current, ...patch }));
  const subtask = fields.parentTaskId !== "";
  const goal = snapshot.goals.find((candidate) => candidate.id === fields.goalId);
  const profiles = snapshot.agents.filter((profile) => profile.enabled);

  const submit = () => void action.run(async () => {
    const id = await create_task_from_dialog(ports, {
      title: fields.title,
      goalId: fields.goalId === "" ? undefined : fields.goalId,
      parentTaskId: subtask ? fields.parentTaskId : undefined,
      directory: fields.directory,
      acceptance: fields.acceptance,
      delivery: fields.delivery,
      deadline: fields.deadline,
      executor: executor_of(fields.executor),
      mode: fields.mode,
    });
    const created = ports.snapshot()?.tasks.find((task) => task.id === id);
    onCreated(id, created?.goalId);
  });

  const choose = ports.choose_directory;
  return (
    <Dialog title={pick(T.new_task)} description={pick(T.new_task_intro) + (goal === undefined ? "" : pick(T.inherits_goal_directories))} className="new-task-dialog" onClose={onClose}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <Field label={pick(T.objective)}>
          <TextInput name="title" value={fields.title} onChange={(event) => change({ title: event.target.value })} />
        </Field>
        <Field label={pick(T.goal)}>
          <Select name="goal" value={fields.goalId} disabled={subtask} onChange={(event) => change({ goalId: event.target.value })}>
            <option value="">{pick(T.standalone)}</option>
            {snapshot.goals.map((candidate) => <option key={candidate.id} value={candidate.id}>{candidate.title}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.acceptance_optional)}>
          <Textarea name="acceptance" value={fields.acceptance} onChange={(event) => change({ acceptance: event.target.value })} />
        </Field>
        <Field label={pick(T.expected_delivery)}>
          <TextInput name="delivery" value={fields.delivery} onChange={(event) => change({ delivery: event.target.value })} />
        </Field>
        <Field label={pick(T.deadline)}>
          <DateInput
            name="deadline"
            max={goal !== undefined && goal.deadline !== "" ? goal.deadline : undefined}
            value={fields.deadline}
            onChange={(deadline) => change({ deadline })}
          />
        </Field>
        <Field label={pick(T.executor)}>
          <Select name="executor" value={fields.executor} onChange={(event) => change({ executor: event.target.value })}>
            <option value={AGENT}>{pick(T.temporary_agent)}</option>
            <option value={HUMAN}>{pick(T.human_executor)}</option>
            {profiles.map((profile) => (
              <option key={profile.id} value={PROFILE + profile.id}>{profile.name + pick(T.version_mark) + String(profile.version)}</option>
            ))}
          </Select>
        </Field>
        <p className="directory-note">
          {goal !== undefined
            ? pick(T.goal_directories_note)
            : fields.directory.trim() === "" ? pick(T.dedicated_directory) : pick(T.working_directory_note) + fields.directory}
          {goal === undefined && choose !== null && (
            <Button
              size="sm"
              onClick={() => void action.run(async () => {
                const chosen = await choose();
                if (chosen !== null) change({ directory: chosen });
              })}
            >
              {pick(T.choose_directory)}
            </Button>
          )}
        </p>
        <fieldset className="mode-choice">
          <legend>{pick(T.execution_mode)}</legend>
          {(["solo", "team"] as const).map((mode) => (
            <label key={mode}>
              <input type="radio" name="mode" value={mode} checked={fields.mode === mode} onChange={() => change({ mode })} />
              <span>{pick(mode === "solo" ? T.solo_mode : T.team_mode)}</span>
            </label>
          ))}
          {fields.mode === "team" && <p className="mode-note">{pick(T.team_note)}</p>}
        </fieldset>
        <InlineError text={action.error} onDismiss={action.dismiss} />
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary" disabled={action.busy}>{pick(T.create)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
