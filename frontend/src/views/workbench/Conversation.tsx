import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from "@tanstack/react-virtual";
import { collect_run_artifacts, type TaskArtifact } from "../../artifacts";
import { group_chat_messages, type ChatGroup } from "../../runs/group_chat_messages";
import { memo_by_identity, type ChatMessage, type TaskRecord, type TaskRun } from "../../state";
import { use_language } from "../../i18n/LanguageProvider";
import { artifacts_by_parts } from "../artifacts/artifact_rows";
import { use_replies_read } from "../artifacts/use_replies_read";
import { BlockWindow, type BlockWindowValue, type EndsInView } from "../markdown/block_window";
import { MessageGroup } from "./MessageGroup";
import { use_live_task_at_tick, use_paced_live_task } from "./use_paced_task";
import { only_agent_output_came } from "./reply_growth";
import { use_pinned_scroll } from "./use_pinned_scroll";
import { adjusts_at_measure, INITIAL_RECT, observe_laid_out_rect } from "./list_geometry";
import { PartWindow, window_for, type ListWindows } from "./part_window";
import { STARTERS, WORKBENCH_TEXTS as T } from "./workbench_texts";
import { group_member, prepare_conversation_end, shown_messages } from "./conversation_end";
import { frame_painted } from "../../store/after_paint";
import { use_history_preparer } from "../../store/use_workspace_store";
import { Button } from "../ui";

interface Props {
  readonly task: TaskRecord;
  // The past run shown, whose messages alone show; none for the latest.
  readonly past: TaskRun | null;
  // Only this member's messages and the user's; every message when null.
  readonly memberId: string | null;
  // What pins the list at its end again when it changes (the run, the tab).
  readonly reset: string;
  readonly onViewRun: (run_id: string) => void;
  readonly onOpenLink?: (part: ChatMessage, target: string) => void;
  readonly onOpenArtifact?: (artifact: TaskArtifact) => void;
  // A starter chosen in an empty conversation.
  readonly onStarter: (text: string) => void;
  // The list's name for a screen reader: the tab it shows in.
  readonly label: string;
}

const NO_CHIPS: readonly TaskArtifact[] = [];
// A run's artifacts indexed by the parts they came from, once per list.
const chip_index = memo_by_identity(artifacts_by_parts);

// The list's geometry: groups are measured as they come into view; these are
// the first guesses, and the space kept between two groups.
const GROUP_GAP_PX = 16;
// A list shorter than this makes the area's least height its own (within
// the CSS least height), so that what the pane holds below the conversation,
// approvals waiting among it, takes the room rather than a blank band under
// a few groups.
const SHORT_LIST_PX = 200;
const OVERSCAN_GROUPS = 3;
const LINE_PX = 22;
const CHARS_PER_LINE = 90;
// A long reply shows its first and last screenful at first (views/markdown).
const LONGEST_ESTIMATE_PX = 2400;

// The rows that fill the view at the list's end, with the overscan above it.
function rows_at_end(instance: Virtualizer<HTMLDivElement, Element>, range: Range): number[] {
  const height = instance.scrollRect?.height ?? INITIAL_RECT.height;
  const first = instance.getVirtualItemForOffset(Math.max(0, instance.getTotalSize() - height))?.index ?? range.startIndex;
  return defaultRangeExtractor({ ...range, startIndex: Math.min(first, range.count - 1), endIndex: range.count - 1 });
}

function group_characters(group: ChatGroup): number {
  return group.message.role !== "assistant" ? group.message.text.length : group.parts.reduce((sum, part) => sum + part.text.length, 0);
}

function estimated_height(group: ChatGroup): number {
  const lines = Math.ceil(group_characters(group) / CHARS_PER_LINE) * LINE_PX;
  return group.message.role !== "assistant" ? 64 + lines : Math.min(LONGEST_ESTIMATE_PX, 96 + lines);
}

// A group with more text than a tall view shows (a long reply, drawn from
// its end block by block) is what holds the frame that draws it.
const LONG_GROUP_CHARS = 3 * 1024;

function same_chips(a: readonly TaskArtifact[], b: readonly TaskArtifact[]): boolean {
  return a.length === b.length && a.every((artifact, index) => {
    const other = b[index];
    return artifact.id === other.id && artifact.name === other.name && artifact.kind === other.kind
      && artifact.url === other.url && artifact.path === other.path;
  });
}

// The grouped conversation, kept at its end while it grows. Only the groups in
// and near the view are in the document (a task's history may hold hundreds
// of long replies), each measured once drawn; a group above the view that
// turns out taller or shorter than guessed moves the scroll position with it,
// so what is shown stays put. It reads the task as it is now, so that a live
// event redraws the list and the groups it changed, not the pane around it;
// what the agents add (a reply's text, a new reply, a finished one) is taken
// at the four-a-second tick the run's status lines and the artifacts share,
// so the list is not drawn for every event of a run that streams a hundred a
// second, and the views that follow a stream are laid out and painted together.
export function Conversation({ past, memberId, reset, onViewRun, onOpenLink, onOpenArtifact, onStarter, label, ...props }: Props) {
  const task = use_live_task_at_tick(props.task, only_agent_output_came) ?? props.task;
  const { pick_text: pick, language } = use_language();
  const demo = task.demo === true;
  const earlier_groups = useRef<readonly ChatGroup[]>([]);
  const groups = useMemo(
    () => group_chat_messages(shown_messages(task.messages, past, memberId), earlier_groups.current),
    [task.messages, past, memberId],
  );
  earlier_groups.current = groups;
  // A history read back is drawn once what this list shows first of it is ready.
  const task_id = task.id;
  use_history_preparer(useCallback(
    (loaded: TaskRecord) => (loaded.id === task_id ? prepare_conversation_end(loaded, past, memberId, language) : Promise.resolve()),
    [task_id, past, memberId, language],
  ));
  // Each drawn group's chips, found at the artifact list's pace in its run's
  // artifacts alone; a group keeps its list while what its chips show stays
  // the same, so it is not redrawn.
  const paced = use_paced_live_task(props.task);
  const earlier_chips = useRef(new Map<string, readonly TaskArtifact[]>());
  // What a group's chips were found from, so that a group of thousands of
  // parts is not looked up again while neither it nor its run's artifacts changed.
  const chips_found = useRef(new WeakMap<ChatGroup, { readonly from: readonly TaskArtifact[]; readonly found: readonly TaskArtifact[] }>());
  const replies_read = use_replies_read(paced);
  const chips_of = (group: ChatGroup): readonly TaskArtifact[] | undefined => {
    if (group.message.role !== "assistant") return undefined;
    // A run of long replies has them read after the frame: until then a
    // group keeps the chips it had, or shows none.
    if (!replies_read(group.message.runId)) return earlier_chips.current.get(group.message.id) ?? NO_CHIPS;
    const run_artifacts = collect_run_artifacts(paced, group.message.runId, language);
    const known = chips_found.current.get(group);
    const found = known !== undefined && known.from === run_artifacts
      ? known.found
      : chip_index(run_artifacts)(group.parts.map((part) => part.id));
    chips_found.current.set(group, { from: run_artifacts, found });
    const before = earlier_chips.current.get(group.message.id);
    const chips = found.length === 0 ? NO_CHIPS : before !== undefined && same_chips(before, found) ? before : found;
    earlier_chips.current.set(group.message.id, chips);
    return chips;
  };

  const list = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const pinned_now = useRef(true);
  const instance = useRef<Virtualizer<HTMLDivElement, Element> | null>(null);
  // The list takes its scroll element before the end is pinned: taking it
  // scrolls to the offset the list last knew. A list pinned at its end draws
  // its last rows wherever its scroll element still is: one that has just
  // grown (a long history loaded) is scrolled to its end only once drawn, and
  // the rows at the old offset would be laid out, their replies parsed, a
  // whole frame before the end is shown.
  // The same key function while the groups stay: a new one has the list
  // place every group again, on every draw.
  const key_of = useCallback((index: number) => groups[index]?.message.id ?? index, [groups]);
  const virtualizer = useVirtualizer({
    count: groups.length,
    getScrollElement: () => list.current,
    estimateSize: (index) => estimated_height(groups[index]),
    overscan: OVERSCAN_GROUPS,
    gap: GROUP_GAP_PX,
    initialRect: INITIAL_RECT,
    observeElementRect: observe_laid_out_rect,
    getItemKey: key_of,
    rangeExtractor: (range) =>
      pinned_now.current && instance.current !== null ? rows_at_end(instance.current, range) : defaultRangeExtractor(range),
  });
  instance.current = virtualizer;
  const [adjusts] = useState(() => adjusts_at_measure(() => pinned_now.current));
  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = adjusts;
  const { pinned, jump } = use_pinned_scroll(list, content, `${task.id}\u0000${reset}`);
  // A reply is parsed as it comes into view: at once for a row in view, block
  // by block as they come near for one drawn only ahead of being scrolled to.
  pinned_now.current = pinned;
  const windows = useMemo<ListWindows>(() => {
    // A group measured again is moved with only while it is wholly above the
    // view; within a group across the view's top, a block beginning above it
    // that is drawn taller or shorter moves what is shown by as much, undone here.
    const moved_above = (block: Element, change: number) => {
      const scroller = list.current;
      // A long group's parts are rows of their own list, each moved with as the group is.
      const row = block.closest(".conversation-part") ?? block.closest(".conversation-row");
      if (scroller === null || row === null || pinned_now.current) return;
      const top = scroller.getBoundingClientRect().top;
      const { top: row_top, bottom: row_bottom } = row.getBoundingClientRect();
      if (row_top < top && row_bottom > top) scroller.scrollTop += change;
    };
    const in_view = (ends_in_view: EndsInView): BlockWindowValue => ({ root: list, in_view: true, ends_in_view, moved_above });
    return {
      in_view: { both: in_view("both"), start: in_view("start"), end: in_view("end"), neither: in_view("neither") },
      ahead: { root: list, in_view: false, moved_above },
    };
  }, []);
  // The groups of a task just opened, shown at its end, are drawn a frame
  // after the one that shows the task's frame (its header, tabs and send
  // box) where they hold a long reply: drawn and laid out in the frame that
  // answers the click, the reply held that frame past 50 ms. That frame is
  // painted after the next animation frame begins, so they wait for the one
  // after it: drawn right after the first, they were laid out between the
  // same two frames as it was painted. The list keeps its height meanwhile,
  // so it is already at its end when they come. Shorter groups are drawn at
  // once, with the frame.
  const [groups_for, set_groups_for] = useState(task.id);
  let groups_due = groups_for !== task.id;
  const at_end = () => rows_at_end(virtualizer, { startIndex: 0, endIndex: groups.length - 1, overscan: OVERSCAN_GROUPS, count: groups.length });
  if (groups_due && !at_end().some((index) => group_characters(groups[index]) > LONG_GROUP_CHARS)) {
    set_groups_for(task.id);
    groups_due = false;
  }
  const opened = task.id;
  useEffect(() => {
    if (!groups_due) return;
    let current = true;
    void frame_painted(2).then(() => {
      if (current) set_groups_for(opened);
    });
    return () => {
      current = false;
    };
  }, [groups_due, opened]);
  const total_height = virtualizer.getTotalSize();
  // A list pinned at its end is shown there once laid out, whatever offset
  // it last reported (it grows before it is scrolled): its last rows are the
  // ones in view, whose replies are parsed first.
  const view_height = virtualizer.scrollRect?.height ?? INITIAL_RECT.height;
  const view_top = pinned ? Math.max(0, total_height - view_height) : virtualizer.scrollOffset ?? 0;
  const view_bottom = view_top + view_height;
  return (
    <div className="conversation-area" style={groups.length > 0 && total_height < SHORT_LIST_PX
      ? { minHeight: `min(var(--conversation-least-height), ${total_height}px + 2 * var(--conversation-padding))` } : undefined}>
      {/* A stop of Tab, so that the keyboard scrolls it: a long reply may hold no control to reach. */}
      <div className="conversation-scroll" ref={list} tabIndex={0} role="region" aria-label={label}>
        <div className="conversation" ref={content} style={groups.length === 0 ? undefined : { height: total_height }}>
          {groups.length === 0 ? (
          <div className="conversation-empty">
            <h3>{pick(T.empty_title)}</h3>
            <p>{pick(T.empty_body)}</p>
            <div className="starters">
              {STARTERS.map((starter) => (
                <Button key={starter.en} size="sm" onClick={() => onStarter(pick(starter))}>{pick(starter)}</Button>
              ))}
            </div>
          </div>
          ) : groups_due ? null : (
            virtualizer.getVirtualItems().map((row) => {
              const group = groups[row.index];
              const group_run = task.runs.find((each) => each.id === group.message.runId);
              return (
                <div
                  key={row.key}
                  className="conversation-row"
                  data-index={row.index}
                  ref={virtualizer.measureElement}
                  style={{ transform: `translateY(${row.start}px)` }}
                >
                  <BlockWindow.Provider value={window_for(windows, row.start, row.end, view_top, view_bottom, pinned)}>
                    <PartWindow.Provider value={{ root: list, row_start: row.start, pinned, view_top, view_bottom, ...windows }}>
                    <MessageGroup
                      group={group}
                      run={group_run}
                      member={group_member(task, group_run, group.message.memberId)}
                      demo={demo}
                      onViewRun={onViewRun}
                      onOpenLink={onOpenLink}
                      artifacts={chips_of(group)}
                      onOpenArtifact={onOpenArtifact}
                    />
                    </PartWindow.Provider>
                  </BlockWindow.Provider>
                </div>
              );
            })
          )}
        </div>
      </div>
      {!pinned && (
        <Button size="sm" className="jump-to-latest" onClick={jump}>{pick(T.jump_to_latest)}</Button>
      )}
    </div>
  );
}
