import { use_language } from "../../i18n/LanguageProvider";
import { MEMBER_STATUS_LABELS } from "../../navigation/labels";
import type { MemberRunStatus } from "../../state";

// A task's dot for its run state. Running and failed are not told by colour
// alone: the dot reads out the state, and a failed one is drawn as a ring.
export function RunDot({ status }: { status: MemberRunStatus | "idle" }) {
  const { pick_text: pick } = use_language();
  if (status !== "running" && status !== "failed") return <span className="run-dot" data-status={status} aria-hidden="true" />;
  return <span className="run-dot" data-status={status} role="img" aria-label={pick(MEMBER_STATUS_LABELS[status])} />;
}
