import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, Goal } from "../../state";
import { Button, Dialog, DialogActions, Field, Select } from "../ui";
import { AGENTS_TEXTS as T } from "./agents_texts";

interface Props {
  readonly profile: AgentProfile;
  readonly goals: readonly Goal[];
  // The goal chosen, or "" for an independent task.
  readonly onChoose: (goal_id: string) => void;
  readonly onClose: () => void;
}

// The goal a task for this profile belongs to, before the new-task dialog opens.
export function CreateTaskDialog({ profile, goals, onChoose, onClose }: Props) {
  const { pick_text: pick } = use_language();
  const [goal_id, set_goal_id] = useState(() => goals.find((goal) => profile.assignedGoalIds.includes(goal.id))?.id ?? "");
  return (
    <Dialog title={pick(T.choose_goal)} description={profile.name} className="agent-create-task-dialog" onClose={onClose}>
      <form className="dialog-form" onSubmit={(event) => {
        event.preventDefault();
        onChoose(goal_id);
      }}>
        <Field label={pick(T.goal)}>
          <Select name="goal" value={goal_id} onChange={(event) => set_goal_id(event.target.value)}>
            <option value="">{pick(T.independent_task)}</option>
            {goals.map((goal) => <option key={goal.id} value={goal.id}>{goal.title}</option>)}
          </Select>
        </Field>
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button type="submit" variant="primary">{pick(T.continue)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
