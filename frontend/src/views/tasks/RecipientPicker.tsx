import { memo, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { effort_options, linked_model, runtime_models } from "../../runtimes/efforts";
import type { ModelEntry, ReasoningEffort, TaskMember, TaskRecord, WorkspaceSettings } from "../../state";
import { send_recipient } from "../../runs/send_box";
import { set_member_effort, set_member_model, switch_member_runtime } from "../../tasks/members";
import { ReasoningEffortSelector } from "../runtimes/ReasoningEffortSelector";
import { InlineError } from "./InlineError";
import { MemberNotes } from "./MemberNotes";
import { MemberRuntimeSelect } from "./MemberRuntimeSelect";
import { task_transform } from "./task_transform";
import { use_task_ports } from "./task_ports";
import { TASK_VIEW_TEXTS as TT } from "./task_texts";
import { use_task_action } from "./use_task_action";
import { Button, ExpandIcon, Popover, PopoverContent, PopoverTrigger, RadioButton, RadioGroup } from "../ui";
import { RECIPIENT_TEXTS as T } from "./recipient_texts";

// Where the workbench places the picker: the chosen recipient and what the
// picker may do there.
export interface RecipientPickerPlace {
  // A member id or "all".
  readonly recipient: string;
  // A past run is shown.
  readonly readOnly: boolean;
  readonly onChange: (recipient: string) => void;
  // Shows the member management.
  readonly onManageMembers: () => void;
}

interface Props extends RecipientPickerPlace {
  readonly task: TaskRecord;
  readonly settings: WorkspaceSettings;
}

type Edit = (task: TaskRecord) => TaskRecord;

function runtime_name(settings: WorkspaceSettings, member: TaskMember): string {
  return settings.runtimes.find((runtime) => runtime.id === member.runtimeId)?.name ?? member.name;
}

// "To: " and whom a message reaches; its menu chooses the recipient and sets
// a member's runtime, model and reasoning effort for the next run. The
// workbench gives it the task's outline, so a live event leaves it alone.
export const RecipientPicker = memo(function RecipientPicker({ task, settings, recipient, readOnly, onChange, onManageMembers }: Props) {
  const { pick_text: pick } = use_language();
  const ports = use_task_ports();
  const action = use_task_action();
  const [open, set_open] = useState(false);
  const team = task.mode === "team";
  const chosen = send_recipient(task, recipient);
  const all = team && chosen === "all";
  const member = task.members.find((each) => each.id === chosen);
  const trigger = all
    ? pick(T.all_members) + String(task.members.length)
    : member !== undefined ? `${member.role} · ${runtime_name(settings, member)}` : pick(T.no_member);
  const edit = (change: Edit) => void action.apply(() => ports.update(task_transform(task.id, change)));
  return (
    <div className="recipient-picker">
    <Popover open={open} onOpenChange={set_open}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="sm" className="recipient-trigger">
          {pick(T.to) + trigger}
          <ExpandIcon size={12} aria-hidden="true" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="recipient-menu" side="top" aria-label={pick(T.recipients)}>
          {readOnly && <p className="recipient-read-only">{pick(T.historical_read_only)}</p>}
          <RadioGroup className="recipient-choices" aria-label={pick(T.recipients)} value={chosen} disabled={readOnly} onValueChange={onChange}>
            {team && <RadioButton value="all">{pick(T.all_members_option)}</RadioButton>}
            {task.members.map((each, index) => (
              <RadioButton key={each.id} value={each.id} disabled={!team && index > 0}>{each.role}</RadioButton>
            ))}
          </RadioGroup>
          {all ? (
            <div className="recipient-all">
              <p>{pick(T.parallel_configuration)}</p>
              <ul>
                {task.members.map((each) => (
                  <li key={each.id}>{`${each.role} · ${each.modelId !== "" ? each.modelId : pick(TT.runtime_default_model)}`}</li>
                ))}
              </ul>
            </div>
          ) : member !== undefined && (
            <>
              <MemberChoices member={member} settings={settings} readOnly={readOnly} onEdit={edit} />
              <MemberNotes task={task} member={member} settings={settings} />
            </>
          )}
          <InlineError text={action.error} onDismiss={action.dismiss} />
          <div className="recipient-footer">
            <Button size="sm" variant="ghost" onClick={() => (set_open(false), onManageMembers())}>{pick(T.members_and_runtimes)}</Button>
            <Button size="sm" variant="ghost" onClick={() => (set_open(false), ports.open_settings())}>{pick(T.model_settings)}</Button>
          </div>
      </PopoverContent>
    </Popover>
    </div>
  );
});

interface ChoicesProps {
  readonly member: TaskMember;
  readonly settings: WorkspaceSettings;
  readonly readOnly: boolean;
  readonly onEdit: (change: Edit) => void;
}

// One member's runtime (taken at once, without the member panel's
// confirmation) and its model rows, each with an effort selector that also
// chooses that row's model.
function MemberChoices({ member, settings, readOnly, onEdit }: ChoicesProps) {
  const { pick_text: pick } = use_language();
  const runtime = settings.runtimes.find((candidate) => candidate.id === member.runtimeId);
  const rows: { model_id: string; name: string; entry: ModelEntry | undefined }[] = [
    { model_id: "", name: pick(TT.runtime_default_model), entry: runtime === undefined ? undefined : linked_model(runtime, settings.models, "") },
    ...runtime_models(runtime, settings.models).map((entry) => ({ model_id: entry.modelId, name: entry.name, entry })),
  ];
  const choose = (model_id: string, effort?: ReasoningEffort) =>
    onEdit((current) => set_member_effort(set_member_model(current, member.id, model_id), member.id, effort));
  return (
    <div className="recipient-member">
      <MemberRuntimeSelect
        member={member}
        runtimes={settings.runtimes}
        disabled={readOnly}
        onChoose={(target) => onEdit((current) => switch_member_runtime(current, member.id, target))}
      />
      <ul className="recipient-models" aria-label={pick(TT.model)}>
        {rows.map((row) => {
          const current = row.model_id === member.modelId;
          return (
            <li key={row.model_id} className="recipient-model" data-current={current}>
              <Button size="sm" variant="ghost" role="radio" aria-checked={current} disabled={readOnly} onClick={() => current || choose(row.model_id)}>
                {row.name}
              </Button>
              <ReasoningEffortSelector
                label={pick(TT.reasoning_effort) + " · " + row.name}
                value={current ? member.reasoningEffort : undefined}
                options={effort_options(runtime, row.entry)}
                modelDefault
                defaultEffort={row.entry?.reasoningEffort ?? "inherit"}
                disabled={readOnly}
                onChange={(effort) => choose(row.model_id, effort)}
              />
            </li>
          );
        })}
      </ul>
    </div>
  );
}
