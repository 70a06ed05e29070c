import { useLanguage } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import { RUN_VIEW_TEXTS as T } from "./run_texts";

interface Props {
  readonly task: TaskRecord;
  // A member id or "all".
  readonly recipient: string;
  readonly readOnly: boolean;
  readonly onChange: (recipient: string) => void;
}

// "To: " and who a message reaches: every member of a team task, or one.
export function RecipientPicker({ task, recipient, readOnly, onChange }: Props) {
  const { pick_text: pick } = useLanguage();
  const team = task.mode === "team";
  const chosen = team ? recipient : (task.members[0]?.id ?? "");
  const member = task.members.find((each) => each.id === chosen);
  const trigger = team && chosen === "all"
    ? pick(T.all_members) + String(task.members.length)
    : member !== undefined ? `${member.role} · ${member.name}` : pick(T.no_member);
  return (
    <label className="recipient-picker">
      <span className="recipient-trigger">{pick(T.to) + trigger}</span>
      <select aria-label={pick(T.to).trim()} value={chosen} disabled={readOnly || !team} onChange={(event) => onChange(event.target.value)}>
        {team && <option value="all">{pick(T.all_members_option)}</option>}
        {task.members.map((each) => <option key={each.id} value={each.id}>{each.role}</option>)}
      </select>
    </label>
  );
}
