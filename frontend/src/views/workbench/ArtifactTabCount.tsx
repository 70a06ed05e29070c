import { useEffect, useMemo, useRef, useState } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { collect_task_artifacts } from "../../artifacts";
import type { TaskRecord } from "../../state";
import type { Language } from "../../text/both_texts";
import { useLiveTask } from "./live_task";

// A demo task shows its three example rows.
const DEMO_COUNT = 3;

// While a run streams, the task record changes with every event; the count
// follows it at most this often, and settles on the last record.
const INTERVAL_MS = 250;

function use_throttled<T>(value: T, interval_ms: number): T {
  const [shown, set_shown] = useState(value);
  const last_taken = useRef(0);
  useEffect(() => {
    if (Object.is(value, shown)) return undefined;
    const take = () => {
      last_taken.current = performance.now();
      set_shown(value);
    };
    const wait = last_taken.current + interval_ms - performance.now();
    if (wait <= 0) {
      take();
      return undefined;
    }
    const timer = setTimeout(take, wait);
    return () => clearTimeout(timer);
  }, [value, shown, interval_ms]);
  return shown;
}

// The "Artifacts" tab's count: the listed artifacts plus the task's results.
export function use_artifact_count(task: TaskRecord, language: Language): number {
  const shown = use_throttled(task, INTERVAL_MS);
  return useMemo(() => (shown.demo === true
    ? DEMO_COUNT
    : collect_task_artifacts(shown, language).length + (shown.results?.length ?? 0)), [shown, language]);
}

// The count beside the tab's name, reading the task as it is now, so that a
// live event redraws only the count.
export function ArtifactTabCount({ task }: { readonly task: TaskRecord }) {
  const { language } = useLanguage();
  return <span className="tab-count">{use_artifact_count(useLiveTask(task), language)}</span>;
}
