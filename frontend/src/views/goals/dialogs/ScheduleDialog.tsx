import { useState } from "react";
import { review_schedule_defaults, set_review_schedule } from "../../../goals";
import { use_language } from "../../../i18n/LanguageProvider";
import type { Goal } from "../../../state";
import { use_task_action } from "../../tasks/use_task_action";
import { Field, Select } from "../../ui";
import { commit_goal } from "../goal_change";
import { GOAL_VIEW_TEXTS as T, WEEKDAYS } from "../goal_texts";
import { GoalDialogFrame } from "./GoalDialogFrame";
import type { GoalDialogProps } from "./goal_dialog_request";

const HOURS = Array.from({ length: 24 }, (_, hour) => hour);

// The zones the platform knows, with the chosen one whatever it is.
function zone_choices(chosen: string): string[] {
  const known = typeof Intl.supportedValuesOf === "function" ? Intl.supportedValuesOf("timeZone") : [];
  const zones = new Set(["UTC", ...known]);
  if (chosen !== "") zones.add(chosen);
  return [...zones];
}

// "Recurring review": on or off, weekday (Monday first), hour and zone; it
// opens on the stored schedule, else on Monday at 9 in the system's zone.
export function ScheduleDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"schedule"> & { goal: Goal }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const [fields, set_fields] = useState(() => {
    const defaults = review_schedule_defaults(goal);
    return { enabled: defaults.enabled, weekday: String(defaults.weekday), hour: String(defaults.hour), timeZone: defaults.timeZone ?? "UTC" };
  });
  const [zones] = useState(() => zone_choices(fields.timeZone));
  const change = (patch: Partial<typeof fields>) => set_fields((current) => ({ ...current, ...patch }));
  const submit = () => void action.run(async () => {
    await commit_goal(update, request.goalId, (found, language) => set_review_schedule(found, fields, { language }));
    onDone(pick(T.saved_traceable));
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_schedule)} className="goal-schedule-dialog" action={action} onSubmit={submit} onClose={onClose}>
      <p className="goal-dialog-note">{pick(T.schedule_explain)}</p>
      <label className="goal-dialog-check">
        <input type="checkbox" name="enabled" checked={fields.enabled} onChange={(event) => change({ enabled: event.target.checked })} />
        <span>{pick(T.weekly_enabled)}</span>
      </label>
      <div className="goal-dialog-row">
        <Field label={pick(T.weekday)}>
          <Select name="weekday" value={fields.weekday} onChange={(event) => change({ weekday: event.target.value })}>
            {WEEKDAYS.map(({ day, label }) => <option key={day} value={String(day)}>{pick(label)}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.hour)}>
          <Select name="hour" value={fields.hour} onChange={(event) => change({ hour: event.target.value })}>
            {HOURS.map((hour) => <option key={hour} value={String(hour)}>{`${String(hour).padStart(2, "0")}:00`}</option>)}
          </Select>
        </Field>
      </div>
      <Field label={pick(T.time_zone)}>
        <Select name="timeZone" value={fields.timeZone} onChange={(event) => change({ timeZone: event.target.value })}>
          {zones.map((zone) => <option key={zone} value={zone}>{zone}</option>)}
        </Select>
      </Field>
    </GoalDialogFrame>
  );
}
