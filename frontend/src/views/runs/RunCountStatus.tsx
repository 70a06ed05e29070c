import { useMemo } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { running_member_count } from "../../navigation";
import type { TaskRecord } from "../../state";
import { RUN_VIEW_TEXTS as T } from "./run_texts";

// The status bar's count of running members across every task.
export function RunCountStatus({ tasks }: { tasks: readonly TaskRecord[] }) {
  const { pick_text: pick } = useLanguage();
  const count = useMemo(() => running_member_count(tasks), [tasks]);
  return <span className="status-runs">{count === 0 ? pick(T.no_active_runs) : String(count) + pick(T.members_running)}</span>;
}
