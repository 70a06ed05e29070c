import { useCallback, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { use_language } from "../../i18n/LanguageProvider";
import { latest_run_status } from "../../events";
import { BUSINESS_STATUS_LABELS, business_status, task_tooltip } from "../../navigation";
import type { Goal, TaskRecord } from "../../state";
import { INITIAL_RECT, observe_laid_out_rect, use_kept_focus } from "../ui";
import { NAV_TEXTS as T } from "./navigation_texts";
import { RunDot } from "./RunDot";

interface Props {
  readonly tasks: readonly TaskRecord[];
  readonly goals: readonly Goal[];
  readonly activeTaskId: string | undefined;
  readonly onOpenTask: (task_id: string) => void;
}

// Entries are measured as they are drawn (one with a deadline takes two
// lines); this is the first guess of one line's.
const ENTRY_ESTIMATE_PX = 34;
const OVERSCAN_ENTRIES = 10;

// The task list's entries. A workspace may hold thousands of tasks: only the
// entries in and near the view are in the document, so that the page is
// drawn, and left, in a frame whatever their number.
export function TaskEntries({ tasks, goals, activeTaskId, onOpenTask }: Props) {
  const { pick_text: pick, language } = use_language();
  const [scroller, set_scroller] = useState<HTMLDivElement | null>(null);
  const { range_extractor, on_focus, on_blur } = use_kept_focus();
  // The same key function while the list stays: a new one has every entry placed again.
  const key_of = useCallback((index: number) => tasks[index]?.id ?? index, [tasks]);
  const virtualizer = useVirtualizer({
    count: tasks.length,
    getScrollElement: () => scroller,
    estimateSize: () => ENTRY_ESTIMATE_PX,
    overscan: OVERSCAN_ENTRIES,
    initialRect: INITIAL_RECT,
    observeElementRect: observe_laid_out_rect,
    getItemKey: key_of,
    rangeExtractor: range_extractor,
  });
  return (
    <div className="task-list-scroll" ref={set_scroller}>
      <ul className="task-list" style={{ height: virtualizer.getTotalSize() }} onFocus={on_focus} onBlur={on_blur}>
        {virtualizer.getVirtualItems().map((item) => {
          const task = tasks[item.index];
          return (
            <li key={item.key} data-index={item.index} aria-posinset={item.index + 1} aria-setsize={tasks.length}
              ref={virtualizer.measureElement} style={{ transform: `translateY(${item.start}px)` }}>
              <button type="button" className="task-entry" data-task-id={task.id} title={task_tooltip(task, goals, language)}
                aria-current={task.id === activeTaskId ? "true" : undefined} onClick={() => onOpenTask(task.id)}>
                <RunDot status={latest_run_status(task)} />
                <span className="task-entry-title">{task.parentTaskId !== undefined ? `↳ ${task.title}` : task.title}</span>
                <span className="task-entry-status">{task.demo === true ? pick(T.demo) : pick(BUSINESS_STATUS_LABELS[business_status(task)])}</span>
                {task.deadline !== undefined && task.deadline !== "" && <span className="task-entry-deadline">{task.deadline}</span>}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
