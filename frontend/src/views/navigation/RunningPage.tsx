import { memo, useCallback, useEffect, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { activity_label_text } from "../../output/activity";
import { summarize_run_activity } from "../../events";
import {
  elapsed_between, elapsed_bounds, elapsed_known, format_elapsed, MEMBER_STATUS_LABELS, row_goal_title, running_member_count,
  running_members_of_run, running_rows, tasks_awaiting_history, type RunFilter, type RunningRow,
} from "../../navigation";
import type { WorkspaceSnapshot } from "../../state";
import { use_history_loader_if_stored } from "../../store/use_workspace_store";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { Button } from "../ui";
import { NAV_TEXTS as T } from "./navigation_texts";
import { use_clock_text, use_second_clock, type SecondClock } from "./running_clock";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly onOpenRun: (task_id: string, run_id: string, member_id?: string) => void;
  readonly onStopRun: (task_id: string, run_id: string) => void;
}

const FILTERS: readonly [RunFilter, keyof typeof T][] = [
  ["running", "filter_running"], ["attention", "filter_attention"], ["all", "filter_all"],
];

// A running member's time is written by the clock each second; a settled
// member's stands still at its last event. It takes the bounds of the time,
// not the row, so a live event on a running member leaves the cell alone.
// Not known yet (the task's events are being read): a dash, not a wrong figure.
const Elapsed = memo(function Elapsed({ since, until, known, clock }: { since: number; until: number | null; known: boolean; clock: SecondClock }) {
  const { language } = use_language();
  const text = useCallback((now: number) => (known ? format_elapsed(elapsed_between({ since, until }, now), language) : "—"),
    [since, until, known, language]);
  const ref = use_clock_text<HTMLSpanElement>(clock, text, until === null);
  return <span className="run-elapsed" ref={ref} />;
});

interface RowProps {
  readonly row: RunningRow;
  readonly goals: WorkspaceSnapshot["goals"];
  readonly clock: SecondClock;
  readonly onOpenRun: Props["onOpenRun"];
  readonly onStopRun: Props["onStopRun"];
}

// Rows keep their identity until their task changes, so a live event
// re-renders only the rows of the task it reached.
const Row = memo(function Row({ row, goals, clock, onOpenRun, onStopRun }: RowProps) {
  const { pick_text: pick, language } = use_language();
  const { task, run, member } = row;
  const activity = summarize_run_activity(task, run, member.id, language);
  const running = member.status === "running";
  const { since, until } = elapsed_bounds(row);
  return (
    <li className="running-row" data-status={member.status} data-task-id={task.id} data-run-id={run.id} data-member-id={member.id}>
      <RuntimeLogo runtimeId={member.runtime.id} adapter={member.runtime.adapter} />
      <div className="running-who">
        <strong>{member.name}</strong>
        <span>{member.runtime.name}</span>
        <span>{member.model !== "" ? member.model : pick(T.runtime_default_model)}</span>
      </div>
      <div className="running-where">
        <a href="#" className="running-task" onClick={(event) => {
          event.preventDefault();
          onOpenRun(task.id, run.id);
        }}>{task.title}</a>
        <span>{`${row_goal_title(row, goals) ?? pick(T.independent_task)} · ${member.role}`}</span>
      </div>
      <span className="running-activity">{activity.failure ?? activity.summary ?? pick(activity_label_text(activity.label))}</span>
      <span className="running-status">{pick(MEMBER_STATUS_LABELS[member.status])}</span>
      <Elapsed since={since} until={until} known={elapsed_known(row)} clock={clock} />
      <div className="running-actions">
        <Button size="sm" aria-label={`${pick(T.open_trace)}: ${member.name} · ${task.title}`} onClick={() => onOpenRun(task.id, run.id, member.id)}>
          {pick(T.open_trace)}
        </Button>
        {running && (
          <Button size="sm" variant="danger" className="running-stop" onClick={() => onStopRun(task.id, run.id)}>
            {`${pick(T.stop_run)} (${running_members_of_run(run)} ${pick(T.agents_unit)})`}
          </Button>
        )}
      </div>
    </li>
  );
});

// The events of the tasks whose settled rows are shown but still in storage
// (not opened since the start): each member's time and activity are read
// from them. One task at a time, each once while the page is shown.
function use_row_histories(rows: readonly RunningRow[]): void {
  const load = use_history_loader_if_stored();
  const wanted = tasks_awaiting_history(rows);
  const key = wanted.join("\n");
  const asked = useRef(new Set<string>());
  const queue = useRef<string[]>([]);
  const reading = useRef(false);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  useEffect(() => {
    if (load === null || key === "") return;
    for (const id of key.split("\n")) {
      if (asked.current.has(id)) continue;
      asked.current.add(id);
      queue.current.push(id);
    }
    if (reading.current) return;
    reading.current = true;
    void (async () => {
      for (let next = queue.current.shift(); next !== undefined && shown.current; next = queue.current.shift()) {
        await load(next).catch(() => undefined);
      }
      reading.current = false;
    })();
  }, [load, key]);
}

// Every agent invocation across tasks, newest first, with its elapsed time
// ticking each second while this page is shown.
export function RunningPage({ snapshot, onOpenRun, onStopRun }: Props) {
  const { pick_text: pick } = use_language();
  const [filter, set_filter] = useState<RunFilter>("running");
  const clock = use_second_clock();
  const shown = running_rows(snapshot.tasks, filter);
  use_row_histories(shown);
  return (
    <section className="running-page">
      <p className="eyebrow">{pick(T.across_tasks)}</p>
      <h1 tabIndex={-1}>
        {pick(T.running)}
        <span className="running-badge">{`${running_member_count(snapshot.tasks)} / ${snapshot.settings.maxParallel ?? 3}`}</span>
      </h1>
      <p>{pick(T.running_line)}</p>
      <div className="running-filters" role="group">
        {FILTERS.map(([value, text]) => (
          <Button key={value} size="sm" variant="ghost" aria-pressed={filter === value} data-filter={value} onClick={() => set_filter(value)}>
            {pick(T[text])}
          </Button>
        ))}
      </div>
      {shown.length === 0 ? (
        <div className="running-empty">
          <p>{pick(filter === "running" ? T.no_agents_running : T.no_matching_runs)}</p>
          <p>{pick(T.send_hint)}</p>
        </div>
      ) : (
        <ul className="running-rows">
          {shown.map((row) => <Row key={row.key} row={row} goals={snapshot.goals} clock={clock} onOpenRun={onOpenRun} onStopRun={onStopRun} />)}
        </ul>
      )}
    </section>
  );
}
