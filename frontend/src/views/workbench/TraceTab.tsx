import { memo, useCallback, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskRecord } from "../../state";
import { Button, EmptyState, ExportIcon, IconButton, RetryIcon, WarningIcon } from "../ui";
import { ExportedPath } from "../notices/export_note";
import { LazyTracePanel } from "../trace/LazyTracePanel";
import { use_paced_live_task } from "./use_paced_task";

const texts = {
  loading_history: { zh: "正在加载执行历史", en: "Loading execution history" },
  history_failed: { zh: "无法加载历史：", en: "Could not load history: " },
  retry: { zh: "重试", en: "Retry" },
  export: { zh: "导出聊天和执行轨迹", en: "Export chat and execution trace" },
};

// The task's stored history as the trace tab needs it: its load error (from
// the store), a retry, and the export of the whole record.
export interface TraceHistory {
  readonly error: string | undefined;
  readonly retry: () => void;
  // Makes the task ready and exports it; answers where it went.
  readonly export: () => Promise<string>;
}

// What the last export said, for one task.
export interface ExportNote {
  readonly taskId: string;
  readonly path?: string;
  readonly error?: string;
}

export function use_trace_export(history: TraceHistory | undefined, task_id: string) {
  const [note, set_note] = useState<ExportNote | null>(null);
  const run = useCallback(() => {
    if (history === undefined) return;
    set_note(null);
    history.export().then(
      (path) => set_note({ taskId: task_id, path }),
      (error: unknown) => set_note({ taskId: task_id, error: error instanceof Error ? error.message : String(error) }),
    );
  }, [history, task_id]);
  return { note: note?.taskId === task_id ? note : null, run };
}

// The tab's action beside its name.
export function TraceTabActions({ onExport }: { readonly onExport: () => void }) {
  const { pick_text: pick } = use_language();
  return <IconButton size="sm" label={pick(texts.export)} icon={<ExportIcon size={14} aria-hidden="true" />} onClick={onExport} />;
}

interface Props {
  readonly task: TaskRecord;
  readonly runId: string | undefined;
  readonly memberId: string | null;
  // The inspector is open on this tab.
  readonly shown: boolean;
  readonly history: TraceHistory | undefined;
  readonly exportNote: ExportNote | null;
  readonly onClose: () => void;
}

// The panel follows the live task at the list's pace while it is shown, and
// keeps what it showed while hidden, so that its rows keep their place. It is
// not drawn for the live events between two of the list's ticks.
function LiveTrace({ task, runId, memberId, shown, onClose }: Omit<Props, "history" | "exportNote">) {
  const paced = use_paced_live_task(task);
  const kept = useRef(paced);
  if (shown) kept.current = paced;
  const shown_task = kept.current;
  const run = shown_task.runs.find((each) => each.id === runId);
  return (
    <LazyTracePanel
      key={`${shown_task.id}\u0000${runId ?? ""}\u0000${memberId ?? ""}`}
      task={shown_task}
      run={run}
      initialMemberId={memberId}
      onClose={onClose}
      embedded
    />
  );
}

// The "Execution trace" tab: the history while it loads or failed, then the
// run inspector of the shown run, loaded the first time the tab is shown.
export const TraceTab = memo(function TraceTab({ history, exportNote, ...props }: Props) {
  const { pick_text: pick } = use_language();
  const [ever_shown, set_ever_shown] = useState(props.shown);
  if (props.shown && !ever_shown) set_ever_shown(true);
  const { task } = props;
  let body;
  if (task.historyPending === true) {
    body = history?.error !== undefined ? (
      <EmptyState icon={<WarningIcon size={20} />} title={pick(texts.history_failed) + history.error} className="trace-history">
        <Button onClick={history.retry}><RetryIcon size={14} aria-hidden="true" />{pick(texts.retry)}</Button>
      </EmptyState>
    ) : <p className="trace-loading" role="status">{pick(texts.loading_history)}</p>;
  } else if (ever_shown) {
    body = <LiveTrace {...props} />;
  } else {
    body = null;
  }
  return (
    <div className="trace-tab" data-run-id={props.runId} data-member-id={props.memberId ?? undefined}>
      {exportNote?.error !== undefined && <p className="trace-export-note" role="alert">{exportNote.error}</p>}
      {exportNote?.path !== undefined && <ExportedPath className="trace-export-note" path={exportNote.path} />}
      {body}
    </div>
  );
});
