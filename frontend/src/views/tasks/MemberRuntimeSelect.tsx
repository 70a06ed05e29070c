import { use_language } from "../../i18n/LanguageProvider";
import type { RuntimeConfig, TaskMember } from "../../state";
import { Field, Select } from "../ui";
import { TASK_VIEW_TEXTS as T } from "./task_texts";

interface Props {
  readonly member: TaskMember;
  readonly runtimes: readonly RuntimeConfig[];
  readonly disabled?: boolean;
  // An enabled runtime other than the member's was picked.
  readonly onChoose: (runtime: RuntimeConfig) => void;
}

// A member's runtime among the enabled ones; its own disabled or missing runtime stays listed.
export function MemberRuntimeSelect({ member, runtimes, disabled, onChoose }: Props) {
  const { pick_text: pick } = use_language();
  const listed = runtimes.filter((candidate) => candidate.enabled || candidate.id === member.runtimeId);
  const known = runtimes.some((candidate) => candidate.id === member.runtimeId);
  return (
    <Field label={pick(T.runtime)} className="member-runtime">
      <Select
        value={member.runtimeId}
        disabled={disabled}
        onChange={(event) => {
          const chosen = runtimes.find((candidate) => candidate.id === event.target.value && candidate.enabled);
          if (chosen !== undefined) onChoose(chosen);
        }}
      >
        {listed.map((candidate) => (
          <option key={candidate.id} value={candidate.id} disabled={!candidate.enabled}>
            {candidate.enabled ? candidate.name : candidate.name + " · " + pick(T.disabled)}
          </option>
        ))}
        {!known && <option value={member.runtimeId}>{member.runtimeId}</option>}
      </Select>
    </Field>
  );
}
