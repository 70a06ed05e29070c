import { use_language } from "../../i18n/LanguageProvider";
import { RUN_VIEW_TEXTS as T } from "./run_texts";

// The status bar's count of running members across every task.
export function RunCountStatus({ count }: { count: number }) {
  const { pick_text: pick } = use_language();
  return <span className="status-runs" role="status">{count === 0 ? pick(T.no_active_runs) : String(count) + pick(T.members_running)}</span>;
}
