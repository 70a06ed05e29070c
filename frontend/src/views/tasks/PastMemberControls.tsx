import { use_language } from "../../i18n/LanguageProvider";
import type { RunMember } from "../../state";
import { RecordedReasoningEffort } from "../runtimes/ReasoningEffortSelector";
import { TASK_VIEW_TEXTS as T } from "./task_texts";

// A past run's member as that run recorded it (runtime, model and the effort
// it ran with), for reading only: today's settings may differ.
export function PastMemberControls({ member }: { member: RunMember }) {
  const { pick_text: pick } = use_language();
  return (
    <div className="member-controls past-member">
      <p className="member-read-only">{pick(T.historical_configuration)}</p>
      <dl>
        <dt>{pick(T.runtime)}</dt>
        <dd>{member.runtime.name}</dd>
        <dt>{pick(T.model)}</dt>
        <dd>{member.model !== "" ? member.model : pick(T.runtime_default_model)}</dd>
        <dt>{pick(T.reasoning_effort)}</dt>
        <dd><RecordedReasoningEffort effort={member.effectiveReasoningEffort} label={pick(T.reasoning_effort)} /></dd>
      </dl>
    </div>
  );
}
