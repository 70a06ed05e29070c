import { memo, useCallback, useContext, useDeferredValue, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { Components } from "react-markdown";
import {
  count_nodes, FIRST_SCREENFUL, MARKDOWN_REPLY_LIMIT, MORE_TEXT, split_at_line_ends, split_markdown_blocks, text_prefix, text_suffix,
  type HastOptions, type HastRoot, type MarkdownBlocks, type TextEnds,
} from "../../markdown";
import { use_language } from "../../i18n/LanguageProvider";
import { frame_painted, frame_room } from "../../store/after_paint";
import { pick_text, type Language } from "../../text/both_texts";
import { Button } from "../ui";
import {
  block_tree_known, block_tree_now, first_sight_prepared, new_interest, parse_block, parse_first_sight, set_visible, warm_inline_parser,
  type BlockTree, type Interest,
} from "./block_trees";
import { BlockWindow, watch_near } from "./block_window";
import { BLOCK_COST, COST_PER_FRAME, take_draw, wait_to_draw } from "./draw_budget";
import { CodeBlock } from "./CodeBlock";
import { MessageContext, type MessageContextValue } from "./message_context";
import { MessageImage, MessageLink } from "./MessageLink";
import "./markdown.css";
import "./markdown_pending.css";

const components: Components = {
  a: ({ href, title, children }) => <MessageLink href={href} title={title}>{children}</MessageLink>,
  img: ({ src, alt, title }) => <MessageImage src={typeof src === "string" ? src : undefined} alt={alt} title={title} />,
  pre: ({ node, children }) => <CodeBlock node={node}>{children}</CodeBlock>,
  table: ({ children }) => (
    <div className="markdown-table-scroll">
      <table>{children}</table>
    </div>
  ),
};

const texts = {
  footnotes: { zh: "脚注", en: "Footnotes" },
  show_more: { zh: "显示更多", en: "Show more" },
};

// While a reply streams, its last block is parsed again on every render. A
// block longer than this (a long run of plain output, a long code fence)
// shows as it came until it is finished or the reply ends, so that a stream
// never costs a whole parse of a growing block; shorter ones render as
// Markdown at once.
export const OPEN_BLOCK_PARSE_LIMIT = 2000;

// The library types its result by a global JSX namespace that React no longer declares.
const to_react = toJsxRuntime as unknown as (tree: HastRoot, options: Parameters<typeof toJsxRuntime>[1]) => ReactNode;

function draw(tree: HastRoot): ReactNode {
  return to_react(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true });
}

// Made ready for the first reply while the window is idle: this thread parses
// and draws a sample once (not mounted), so that the engine has compiled the
// parser before a task is opened. The worker, which only large or deeply
// nested blocks need, starts with the first of them: started with the window,
// it held a second copy of the parser for the page's whole life.
export function prepare_markdown(): void {
  void draw(warm_inline_parser());
}

// A reply's blocks within this many characters of its start or its end are
// parsed as soon as that end of its row is in view: the screenful a reader
// sees first (the start, or the end where the list follows the latest
// output). An end out of view waits to come near like the middle: parsing
// the start of a long reply opened at its end held the first frame for
// what no one sees. About what a tall view shows of a reply's prose: twice
// as much held the frame that first draws the reply for what lay beyond it.
export const SCREENFUL_CHARS = 3 * 1024;

// A block's tree: at once when it is known or cheap, else once a later task
// or the worker has parsed it (`arriving` is told just before). A block not
// `wanted` yet shows only a tree already known.
function use_block_tree(
  source: string, options: HastOptions, wanted: boolean, first_sight: boolean, interest: { current: Interest | null }, arriving: () => void,
): BlockTree | undefined {
  const now = useMemo(
    () => (wanted ? block_tree_now(source, options, first_sight) : block_tree_known(source, options)),
    [source, options, wanted, first_sight],
  );
  const [late, setLate] = useState<{ source: string; options: HastOptions; tree: BlockTree } | null>(null);
  useEffect(() => {
    if (now !== undefined || !wanted) return;
    const asked = new_interest(interest.current?.visible ?? true);
    interest.current = asked;
    void parse_block(source, options, asked).then((tree) => {
      if (tree === undefined || asked.cancelled) return;
      arriving();
      setLate({ source, options, tree });
    });
    return () => {
      asked.cancelled = true;
    };
  }, [now, source, options, wanted, interest, arriving]);
  if (now !== undefined) return now;
  return late !== null && late.source === source && late.options === options ? late.tree : undefined;
}

// What drawing a parsed block costs the frame that draws it (views/markdown/draw_budget).
function draw_cost(tree: HastRoot): number {
  return count_nodes(tree, COST_PER_FRAME) + BLOCK_COST;
}

// One block of the text; unchanged blocks of a growing reply are not parsed
// again. In a list, a block is parsed at once when `eager`, else once it
// comes near the list's view; one that leaves it unparsed is not parsed, or
// is parsed after those in view when eager. Parsed, one that is not eager
// (drawn ahead of the view) is drawn within the frame's budget when
// `budgeted`, else shown as text until a later frame. A block beginning
// above the view that changes height as it is drawn has the list keep what
// follows it in place.
const MarkdownBlock = memo(function MarkdownBlock({ source, options, eager, budgeted }: { source: string; options: HastOptions; eager: boolean; budgeted: boolean }) {
  const block_window = useContext(BlockWindow);
  const [near, set_near] = useState(false);
  const [granted, set_granted] = useState(false);
  // Once drawn, a block stays drawn.
  const allowed = useRef(false);
  const interest = useRef<Interest | null>(null);
  const element = useRef<HTMLDivElement>(null);
  // The block's height while shown as text, when it began above the view.
  const above = useRef<number | null>(null);
  const note_place = useCallback(() => {
    const block = element.current;
    const root = block_window?.root.current;
    if (block == null || root == null) return;
    const rect = block.getBoundingClientRect();
    above.current = rect.top < root.getBoundingClientRect().top ? rect.height : null;
  }, [block_window]);
  const tree = use_block_tree(source, options, block_window === null || eager || near, eager, interest, note_place);
  const parsed = tree === undefined || tree === "text" ? null : tree;
  if (parsed !== null && !allowed.current) allowed.current = eager || !budgeted || granted || take_draw(draw_cost(parsed));
  const held = parsed !== null && !allowed.current;
  const drawn = useMemo(() => (parsed === null || held ? null : draw(parsed)), [parsed, held]);
  useEffect(() => {
    if (!held || parsed === null) return;
    return wait_to_draw({
      cost: draw_cost(parsed),
      distance: () => {
        const block = element.current?.getBoundingClientRect();
        const view = block_window?.root.current?.getBoundingClientRect();
        if (block === undefined || view === undefined) return Infinity;
        return Math.max(0, view.top - block.bottom, block.top - view.bottom);
      },
      grant: () => {
        note_place();
        set_granted(true);
      },
    });
  }, [held, parsed, block_window, note_place]);
  const waiting = tree === undefined;
  useEffect(() => {
    const root = block_window?.root.current;
    const block = element.current;
    if (!waiting || root == null || block === null) return;
    return watch_near(root, block, (now_near) => {
      if (now_near) note_place();
      set_near(now_near);
      if (interest.current !== null) set_visible(interest.current, now_near);
    });
  }, [waiting, block_window, note_place]);
  useLayoutEffect(() => {
    const height = above.current;
    const block = element.current;
    if (drawn === null || height === null || block === null) return;
    above.current = null;
    const change = block.getBoundingClientRect().height - height;
    if (change !== 0) block_window?.moved_above(block, change);
  }, [drawn, block_window]);
  const shown = drawn ?? <PendingBlock text={source} plain={tree === "text"} />;
  return block_window === null ? shown : <div className="markdown-block" ref={element}>{shown}</div>;
});

interface TextProps {
  readonly text: string;
  // Beyond what may be parsed: it stays text.
  readonly plain?: boolean;
  // The last block of a reply still streaming.
  readonly open?: boolean;
  // The text's ends, where they are read without reading all of it.
  readonly ends?: TextEnds;
}

// Text as it came, one element per piece of lines: as it grows only its last
// piece is written and laid out again, not the whole of it. The same text is
// not split again: a long streaming reply's first screenful stays as it is
// while its last one follows the stream.
const TextPieces = memo(function TextPieces({ text, plain = false, open = false }: TextProps) {
  return (
    <div className="markdown-pending" data-plain={plain || undefined} data-open={open || undefined}>
      {split_at_line_ends(text).map((piece, index) => <div key={index}>{piece}</div>)}
    </div>
  );
});

// A block as it came, shown so while it is parsed, and for good when it is
// beyond what may be parsed. Laying text out costs the engine far more than
// parsing it (a line of a thousand indentation levels wraps into dozens), so
// a long block is in the document only as its first and last screenful.
function PendingBlock(props: TextProps) {
  return props.text.length > LONG_TEXT ? <LongText {...props} /> : <TextPieces {...props} />;
}

// A text longer than this shows its first and last screenful, the rest on demand.
const LONG_TEXT = 2 * FIRST_SCREENFUL;

// A text too long to format or lay out whole: the first screenful and the last
// at once (an agent's last lines say how it ended), the rest between them on demand.
function LongText({ text, open = false, ends }: TextProps) {
  const { pick_text: pick } = use_language();
  const [length, setLength] = useState(FIRST_SCREENFUL);
  const head = text_prefix(text, length, ends);
  const tail = text_suffix(text, FIRST_SCREENFUL, ends);
  const whole = head.length + tail.length >= text.length;
  return (
    <>
      <TextPieces text={whole ? text : head} plain />
      {!whole && (
        <>
          <Button size="sm" variant="ghost" className="markdown-show-more" onClick={() => setLength(head.length + MORE_TEXT)}>
            {pick(texts.show_more)}
          </Button>
          <TextPieces text={tail} plain open={open} />
        </>
      )}
    </>
  );
}

// Far from an end of it in view, a reply in a list shows its blocks as runs
// of text of about this many characters, one element each, watched as one,
// and draws a run's blocks once it comes near. A block is a component with
// its own state and watch: a 50 KB reply opened at its end drew some four
// hundred of them, and held its first frame for it, to show one screenful.
export const TEXT_RUN_CHARS = 4 * 1024;

// A run's height before it is laid out, from its lines: each of its line
// ends, and a line of wrapped text every this many characters.
const CHARS_PER_LINE = 90;

function estimated_lines(text: string): number {
  let lines = 0;
  for (let at = 0; at <= text.length;) {
    const end = text.indexOf("\n", at);
    const line = (end < 0 ? text.length : end) - at;
    lines += Math.max(1, Math.ceil(line / CHARS_PER_LINE));
    if (end < 0) break;
    at = end + 1;
  }
  return lines;
}

// Blocks far from the view, as the text they are, until the run comes near.
// Until then its text is in the document but given no boxes (tens of
// kilobytes of a long reply held its first frames for their shaping and line
// breaking): it stands as a space of an estimated height. Laid out above the view, by the engine or once come
// near, it keeps what is shown in place; then its blocks are drawn in its place.
function TextRun({ text, at, on_near }: { text: string; at: number; on_near: (at: number) => void }) {
  const block_window = useContext(BlockWindow);
  const element = useRef<HTMLDivElement>(null);
  const [near, set_near] = useState(false);
  // Its height as last seen, so that each change is made up for once.
  const height = useRef<number | null>(null);
  const resized = useCallback((now: number) => {
    const root = block_window?.root.current;
    const run = element.current;
    const before = height.current;
    height.current = now;
    if (before === null || now === before || root == null || run === null) return;
    if (run.getBoundingClientRect().top < root.getBoundingClientRect().top) block_window?.moved_above(run, now - before);
  }, [block_window]);
  useEffect(() => {
    const root = block_window?.root.current;
    const run = element.current;
    if (root == null || run === null) return;
    const stop_watching = watch_near(root, run, (now_near) => {
      if (!now_near) return;
      height.current ??= run.getBoundingClientRect().height;
      set_near(true);
    });
    if (typeof ResizeObserver === "undefined") return stop_watching;
    const observer = new ResizeObserver(() => resized(run.getBoundingClientRect().height));
    observer.observe(run);
    return () => {
      stop_watching();
      observer.disconnect();
    };
  }, [block_window, resized]);
  useLayoutEffect(() => {
    const run = element.current;
    if (!near || run === null) return;
    resized(run.getBoundingClientRect().height);
    on_near(at);
  }, [near, resized, at, on_near]);
  const lines = useMemo(() => estimated_lines(text), [text]);
  return (
    <div className="markdown-block" ref={element} data-far={!near || undefined} style={{ "--run-lines": lines } as CSSProperties}>
      <TextPieces text={text} />
    </div>
  );
}

// A message's name in the ids its tree declares.
function instance_of(identity: string): string {
  return `m${identity.replace(/[^A-Za-z0-9]/g, (character) => `_${character.charCodeAt(0).toString(16)}_`)}`;
}

function hast_options(instance: string, footnote_label: string, line_breaks: boolean): HastOptions {
  return { clobberPrefix: `message-${instance}-`, footnoteLabel: footnote_label, lineBreaks: line_breaks };
}

// Makes ready the end of a finished reply about to be drawn at its end (the
// last reply of a task opened, the list held at its end), where it is longer
// than its screenful: its last blocks, as many as the first frame may parse,
// are parsed, and the promise settles once a frame has been painted since,
// so that the task drawing the reply starts a frame of its own and parses
// nothing more: each of the two frames takes about half as long as one doing
// both. Asked for right after the task's frame (its header, tabs and send
// box) is painted, the parse waits for the next frame where that paint took
// most of its own: after the whole page was switched, the two held one frame
// past 50 ms.
export function prepare_reply_end(text: string, identity: string, language: Language, lineBreaks: boolean): Promise<void> {
  if (text.length <= SCREENFUL_CHARS || text.length > MARKDOWN_REPLY_LIMIT) return Promise.resolve();
  const options = hast_options(instance_of(identity), pick_text(texts.footnotes, language), lineBreaks);
  return frame_room().then(() => {
    parse_first_sight(split_markdown_blocks(text).blocks, options, true);
    return frame_painted();
  }).then(first_sight_prepared);
}

// A text with what may be read of its ends without reading all of it.
export interface TextRecord extends TextEnds {
  readonly text: string;
}

interface Props {
  readonly text: string;
  // The text is still growing.
  readonly streaming?: boolean;
  // Opens local file links (and web links) as artifacts; without it only web
  // links and anchors are clickable.
  readonly onOpenLink?: (target: string) => void;
  // The text was printed as lines, each of which stays a line.
  readonly lineBreaks?: boolean;
  // The message the text belongs to: its parsed blocks are kept under it, so
  // a message drawn again (scrolled back into a windowed list) is not parsed again.
  readonly identity?: string;
  // The record of the text's pieces (a command-line agent's output, which
  // grows by every line it prints), its `text` the very `text` given: its
  // ends are read without reading all of it, streaming or finished (reading
  // a finished reply's start from its text would have the engine copy all of
  // it into one string, kept as long as the reply).
  readonly textEnds?: TextRecord;
}

// Renders a reply, a previewed document or release notes as Markdown. Raw
// HTML shows as text, images are never fetched, links never navigate.
export function MarkdownMessage({ text, streaming = false, onOpenLink, lineBreaks = false, identity, textEnds }: Props): ReactNode {
  const { pick_text: pick } = use_language();
  // A finished text is drawn after what else the change shows (a long reply
  // opened is parsed without holding the page); a streaming one comes at
  // its pace and is drawn at once, so each growth is one render, not two.
  // A text with a record of its pieces is told from render to render by the
  // record: comparing a long text, even with itself, has the engine make it
  // one string.
  const current: string | TextRecord = textEnds ?? text;
  const deferred = useDeferredValue(streaming ? null : current);
  const shown_source = streaming ? current : deferred ?? current;
  const shown = typeof shown_source === "string" ? shown_source : shown_source.text;
  const shown_ends = typeof shown_source === "string" ? undefined : shown_source;
  const container = useRef<HTMLDivElement>(null);
  const generated = useId();
  const instance = identity === undefined ? generated.replace(/[^A-Za-z0-9]/g, "") : instance_of(identity);
  const label = pick(texts.footnotes);
  const options = useMemo<HastOptions>(() => hast_options(instance, label, lineBreaks), [instance, label, lineBreaks]);
  const long = shown.length > MARKDOWN_REPLY_LIMIT;
  const previous = useRef<MarkdownBlocks | null>(null);
  // `shown` is told by its source.
  const split = useMemo(() => (long ? null : split_markdown_blocks(shown, previous.current)), [shown_source, long]);
  previous.current = split;
  const context = useMemo<MessageContextValue>(() => ({ onOpenLink, container }), [onOpenLink]);
  const block_window = useContext(BlockWindow);
  const in_view = block_window?.in_view ?? true;
  const ends = block_window?.ends_in_view ?? "both";
  const start_seen = in_view && (ends === "both" || ends === "start");
  const end_seen = in_view && (ends === "both" || ends === "end");
  // The runs (by their index) whose blocks are drawn: once drawn, they stay.
  const [near_runs, set_near_runs] = useState<ReadonlySet<number>>(() => new Set());
  const drawn_runs = useRef(new Set<number>());
  const run_near = useCallback((at: number) => {
    set_near_runs((runs) => (runs.has(at) ? runs : new Set(runs).add(at)));
  }, []);
  const last = (split?.blocks.length ?? 0) - 1;
  // The blocks of the screenful at an end in view are parsed together before
  // they are drawn, as many as may be before the first frame. Seen from its
  // end alone (a long reply opened at its latest output), the blocks the
  // reader sees are its last: those are taken from the end; the rest of its
  // screenful follows.
  if (split !== null && !streaming) {
    const { blocks } = split;
    if (start_seen) {
      let count = 0;
      for (let at = 0; count < blocks.length && at < SCREENFUL_CHARS; count += 1) at += blocks[count].length;
      parse_first_sight(blocks.slice(0, count), options, false);
    }
    if (end_seen) {
      let from = blocks.length;
      for (let from_end = 0; from > 0 && from_end < SCREENFUL_CHARS; from -= 1) from_end += blocks[from - 1].length;
      parse_first_sight(blocks.slice(from), options, ends === "end");
    }
  }
  const drawn: ReactNode[] = [];
  let run: { index: number; at: number; blocks: string[] } | null = null;
  const end_run = () => {
    if (run !== null) drawn.push(<TextRun key={`run-${run.at}`} text={run.blocks.join("")} at={run.index} on_near={run_near} />);
    run = null;
  };
  let offset = 0;
  split?.blocks.forEach((block, index) => {
    const key = offset;
    offset += block.length;
    const run_index = Math.floor(key / TEXT_RUN_CHARS);
    if (streaming && index === last && block.length > OPEN_BLOCK_PARSE_LIMIT) {
      end_run();
      drawn.push(<PendingBlock key={key} text={block} open />);
      return;
    }
    const eager = (start_seen && key < SCREENFUL_CHARS) || (end_seen && offset > shown.length - SCREENFUL_CHARS);
    if (block_window !== null && !eager && !drawn_runs.current.has(run_index) && !near_runs.has(run_index)) {
      if (run?.index !== run_index) {
        end_run();
        run = { index: run_index, at: key, blocks: [] };
      }
      run.blocks.push(block);
      return;
    }
    drawn_runs.current.add(run_index);
    end_run();
    drawn.push(<MarkdownBlock key={key} source={block} options={options} eager={eager} budgeted={block_window !== null && !streaming} />);
  });
  end_run();
  return (
    <MessageContext.Provider value={context}>
      <div className="markdown-message" ref={container}>
        {split === null ? <LongText text={shown} ends={shown_ends} /> : drawn}
      </div>
    </MessageContext.Provider>
  );
}
