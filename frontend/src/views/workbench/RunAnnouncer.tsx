import { useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import { use_live_task } from "./live_task";
import { run_announcements } from "./run_announcements";

const texts = {
  log: { zh: "运行动态", en: "Run updates" },
};

// The lines kept in the log: a screen reader reads each as it is added.
const KEPT_LINES = 5;

// A log out of sight that tells a screen reader, politely, of each reply an
// agent finished and each run that ended in this task, while the
// conversation itself is drawn only near the view.
export function RunAnnouncer({ task }: { task: TaskRecord }) {
  const { pick_text: pick } = use_language();
  const shown = useRef(task);
  const [lines, set_lines] = useState<readonly { readonly key: number; readonly text: string }[]>([]);
  const next_key = useRef(0);
  // The record is taken when it has something to tell: other changes are no draw.
  const live = use_live_task(task, (before, after) => run_announcements(before, after, pick).length === 0);
  if (live !== shown.current) {
    const before = shown.current;
    shown.current = live;
    const added = before.id === live.id ? run_announcements(before, live, pick) : [];
    if (added.length > 0) {
      set_lines((current) => [...current, ...added.map((text) => ({ key: next_key.current++, text }))].slice(-KEPT_LINES));
    } else if (before.id !== live.id) set_lines([]);
  }
  return (
    <div className="ui-visually-hidden" role="log" aria-label={pick(texts.log)}>
      {lines.map((line) => <p key={line.key}>{line.text}</p>)}
    </div>
  );
}
