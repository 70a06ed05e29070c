import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { use_language } from "../../i18n/LanguageProvider";
import type { RunMember, TaskMember, TaskRecord, TaskRun } from "../../state";
import { trace_items_for_run, type TraceItem } from "../../trace";
import { Button, CollapseInspectorIcon, EmptyState, ExportIcon, FilterIcon, IconButton, OutputIcon, Select, WarningIcon } from "../ui";
import { steady_list_height } from "./list_height";
import { CLOSED_VIEW, item_is_running, TraceRow, type ItemView } from "./TraceRow";
import { TRACE_TEXTS as T } from "./trace_texts";
import "./trace.css";

export interface TracePanelProps {
  readonly task: TaskRecord;
  readonly run: TaskRun | undefined;
  readonly onClose?: () => void;
  readonly onExport?: () => void;
  // The member whose records show first; every member's otherwise.
  readonly initialMemberId?: string | null;
  // Inside the inspector, which has its own heading.
  readonly embedded?: boolean;
}

// The list's geometry: rows are measured, these are the first guesses.
const ROW_ESTIMATE_PX = 96;
const OVERSCAN_ROWS = 4;
const LIST_PADDING_START_PX = 10;
const LIST_PADDING_END_PX = 20;
const INITIAL_RECT = { width: 336, height: 720 };

const ALL = "";

function member_label(member: TaskMember | RunMember | undefined, id: string): string {
  if (member === undefined) return id;
  return member.role === "" ? member.name : `${member.name} · ${member.role}`;
}

// Now, once a second while something runs.
function use_clock(ticking: boolean): number {
  const [now, set_now] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return undefined;
    set_now(Date.now());
    const timer = setInterval(() => set_now(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

// The run inspector: what the members of one run did, record by record.
// Its view of each item (open, raw records open, their page) lasts as long as
// the panel, which the workbench keys by task and run.
export default function TracePanel({ task, run, onClose, onExport, initialMemberId, embedded = false }: TracePanelProps) {
  const { pick_text: pick, language } = use_language();
  const members: readonly (TaskMember | RunMember)[] = run?.members ?? task.members;
  const [chosen_member, set_member] = useState(initialMemberId ?? ALL);
  const member = members.some((each) => each.id === chosen_member) ? chosen_member : ALL;
  const [errors_only, set_errors_only] = useState(false);
  const [views, set_views] = useState<ReadonlyMap<string, ItemView>>(() => new Map());

  const all = trace_items_for_run(task, run, language);
  // Unfiltered, the run's own list: a long run's is not copied at each look.
  const items = useMemo(() => (member === ALL && !errors_only ? all : all.filter((item) => (member === ALL || item.memberId === member)
    && (!errors_only || item.severity === "error"))), [all, member, errors_only]);
  const running = useMemo(() => {
    let count = 0;
    for (const item of items) if (item_is_running(item)) count += 1;
    return count;
  }, [items]);
  const labels = useMemo(() => {
    const found = new Map<string, string>();
    for (const each of [...task.members, ...(run?.members ?? [])]) found.set(each.id, member_label(each, each.id));
    return found;
  }, [task.members, run]);

  const list = useRef<HTMLDivElement>(null);
  const [focused, set_focused] = useState(-1);
  const focus_wanted = useRef(-1);
  // The four rows of overscan are shared between the two ends of the visible rows.
  const range_extractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor({ ...range, overscan: OVERSCAN_ROWS / 2 });
    if (focused < 0 || focused >= range.count || indexes.includes(focused)) return indexes;
    return [...indexes, focused].sort((a, b) => a - b);
  }, [focused]);
  // A new key function has the list place every row again: once per change
  // of the rows, not on every draw (the clock, a scroll).
  const key_of = useCallback((index: number) => items[index]?.id ?? index, [items]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => list.current,
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan: OVERSCAN_ROWS,
    paddingStart: LIST_PADDING_START_PX,
    paddingEnd: LIST_PADDING_END_PX,
    initialRect: INITIAL_RECT,
    getItemKey: key_of,
    rangeExtractor: range_extractor,
  });

  // Another member or the errors switch starts the list again at its top.
  const restart = `${member}\u0000${errors_only}`;
  const [shown_restart, set_shown_restart] = useState(restart);
  if (shown_restart !== restart) {
    set_shown_restart(restart);
    set_focused(-1);
  }
  useEffect(() => {
    list.current?.scrollTo?.({ top: 0 });
  }, [restart]);

  const move_to = useCallback((index: number) => {
    focus_wanted.current = index;
    set_focused(index);
    virtualizer.scrollToIndex(index, { align: "auto" });
  }, [virtualizer]);
  useLayoutEffect(() => {
    const wanted = focus_wanted.current;
    if (wanted < 0) return;
    const heading = list.current?.querySelector<HTMLElement>(`[data-index="${wanted}"] .trace-row-heading`);
    if (heading === null || heading === undefined) return;
    focus_wanted.current = -1;
    heading.focus({ preventScroll: true });
  });
  // Read when a key is pressed, so that the rows' handler stays the same
  // function while a streaming run lengthens the list.
  const count = useRef(items.length);
  count.current = items.length;
  const on_heading_key = useCallback((index: number, event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const last = count.current - 1;
    const target = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: last }[event.key];
    if (target === undefined) return;
    event.preventDefault();
    move_to(Math.max(0, Math.min(last, target)));
  }, [move_to]);
  const on_view_change = useCallback((id: string, view: ItemView) => set_views((current) => new Map(current).set(id, view)), []);

  const live = run?.members.some((each) => each.status === "running") ?? false;
  const virtual_rows = virtualizer.getVirtualItems();
  const view_bottom = (virtualizer.scrollOffset ?? 0) + (virtualizer.scrollRect?.height ?? INITIAL_RECT.height);
  const list_height = steady_list_height(virtualizer.getTotalSize(), view_bottom);
  // Only a drawn row shows a running call's duration.
  const now = use_clock(running > 0 && virtual_rows.some((row) => {
    const item = items[row.index];
    return item !== undefined && item_is_running(item);
  }));

  return (
    <section className="trace-panel" data-embedded={embedded ? "" : undefined}>
      {!embedded && (
        <header className="trace-panel-heading">
          <h2>{pick(T.heading)}</h2>
          {onExport !== undefined && <IconButton label={pick(T.export)} icon={<ExportIcon size={15} aria-hidden="true" />} onClick={onExport} />}
          {onClose !== undefined && (
            <IconButton label={pick(T.collapse)} icon={<CollapseInspectorIcon size={15} aria-hidden="true" />} onClick={onClose} />
          )}
        </header>
      )}
      <div className="trace-controls">
        <Select aria-label={pick(T.member_filter)} value={member} onChange={(event) => set_member(event.target.value)}>
          <option value={ALL}>{pick(T.all_members)}</option>
          {members.map((each) => <option key={each.id} value={each.id}>{member_label(each, each.id)}</option>)}
        </Select>
        <Button size="sm" aria-pressed={errors_only} className="trace-errors-toggle" onClick={() => set_errors_only(!errors_only)}>
          <FilterIcon size={13} aria-hidden="true" />
          {pick(T.errors_only)}
        </Button>
      </div>
      <p className="trace-meta">
        {`${items.length}${pick(T.records)} · `}
        {running > 0 ? `${running}${pick(T.running)}` : pick(T.live_records)}
      </p>
      <div className="trace-list" ref={list} role="list" aria-label={pick(T.list)}>
        {items.length === 0 ? (
          errors_only
            ? <EmptyState icon={<WarningIcon size={20} />} title={pick(T.no_errors)}><p>{pick(T.no_errors_body)}</p></EmptyState>
            : <EmptyState icon={<OutputIcon size={20} />} title={pick(T.waiting)}><p>{pick(T.waiting_body)}</p></EmptyState>
        ) : (
          <div className="trace-list-space" style={{ height: list_height }}>
            {virtual_rows.map((row) => {
              const item: TraceItem = items[row.index];
              return (
                <div
                  key={row.key}
                  role="listitem"
                  className="trace-list-row"
                  data-index={row.index}
                  ref={virtualizer.measureElement}
                  style={{ transform: `translateY(${row.start}px)` }}
                >
                  <TraceRow
                    item={item}
                    member={labels.get(item.memberId ?? "") ?? item.memberId ?? ""}
                    view={views.get(item.id) ?? CLOSED_VIEW}
                    now={item_is_running(item) ? now : 0}
                    onViewChange={on_view_change}
                    index={row.index}
                    onHeadingKey={on_heading_key}
                    onHeadingFocus={set_focused}
                  />
                </div>
              );
            })}
          </div>
        )}
      </div>
      <footer className="trace-footer">
        <span className="trace-footer-status">
          <span className="trace-dot" data-live={live ? "" : undefined} aria-hidden="true" />
          {pick(task.demo === true ? T.example_events : T.local_records)}
        </span>
        <span className="trace-footer-note">{pick(T.footer_note)}</span>
      </footer>
    </section>
  );
}
