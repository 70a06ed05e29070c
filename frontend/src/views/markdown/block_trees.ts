// Where each Markdown block of a reply is parsed, and what it costs the page.
// Small plain blocks are parsed on the page's thread within a budget per task
// of the event loop (those past the budget a slice after each frame that
// follows); the rest in a worker, one at a time, those in view first,
// each under a time limit past which the worker is replaced and the block
// stays text. A tree too large to draw stays text too. Finished trees are kept
// per message for the blocks drawn again (a reopened task, a group scrolled
// back into view).
import { block_shape, count_nodes, markdown_blocks_to_hast, markdown_to_hast, type HastOptions, type HastRoot } from "../../markdown";
import type { ParseAnswer, ParseRequest } from "./markdown_worker";
import { after_frame } from "../../store/after_paint";
import { ParseQueue, type Interest } from "./parse_queue";
import { TreeCache } from "./tree_cache";

export { new_interest, set_visible, type Interest } from "./parse_queue";

// A block's tree, or "text" when the block is shown as it came.
export type BlockTree = HastRoot | "text";

// Time the page's thread may spend parsing in one task of the event loop:
// with the layout of what it draws, a task stays within a frame or two.
const INLINE_BUDGET_MS = 20;
// Time the page's thread parses blocks that came past that budget, once
// after each frame: the blocks it draws are laid out in the same frame.
const LATER_BUDGET_MS = 10;
// Characters of the blocks a reader sees first (a reply's first and last
// screenful in view) parsed on the page's thread in one task of the event
// loop whatever the time spent: in a later task they would wait a frame or
// more, and a short reply would be drawn twice. A parser not yet warmed by
// the engine takes several times its later time, so the budget above alone
// sends most of a first task's replies to later tasks. More than a short
// reply's worth held a long reply's first frame for a hundred ms and more
// on a loaded machine; what is past it follows in the next tasks, those in
// view first.
const FIRST_SIGHT_CHARS = 2 * 1024;
// Time a block may take in the worker, and the worker to load its parser
// (a busy machine may take long to start it).
const WORKER_LIMIT_MS = 3000;
const WORKER_START_LIMIT_MS = 30_000;
// Elements and texts one block may draw.
const NODE_LIMIT = 20_000;
// Text whose trees are kept: a kept tree costs about fifteen bytes a
// character, so this holds some forty long replies in some 30 MB.
const KEPT_CHARS = 2_000_000;

const kept = new TreeCache<BlockTree>(KEPT_CHARS);

// The trees of one message under one set of options share a place in the cache.
function message_of(options: HastOptions): string {
  return `${options.clobberPrefix}\u0000${options.footnoteLabel}\u0000${options.lineBreaks ? 1 : 0}`;
}

function bounded(tree: HastRoot): BlockTree {
  return count_nodes(tree, NODE_LIMIT) > NODE_LIMIT ? "text" : tree;
}

let spent = 0;
let first_sight_spent = 0;
let reset_scheduled = false;

function charge(ms: number, first_sight_chars: number): void {
  spent += ms;
  first_sight_spent += first_sight_chars;
  if (reset_scheduled) return;
  reset_scheduled = true;
  setTimeout(() => {
    spent = 0;
    first_sight_spent = 0;
    reset_scheduled = false;
  }, 0);
}

function may_parse_here(source: string, first_sight: boolean): boolean {
  return spent < INLINE_BUDGET_MS || (first_sight && first_sight_spent + source.length <= FIRST_SIGHT_CHARS);
}

// The tree when it is kept or the block stays text, else undefined: nothing is parsed.
export function block_tree_known(source: string, options: HastOptions): BlockTree | undefined {
  const message = message_of(options);
  const known = kept.get(message, source);
  if (known !== undefined) return known;
  return block_shape(source) === "text" ? kept.set(message, source, "text") : undefined;
}

// The tree now when it is known or cheap, else undefined (ask `parse_block`).
// A block the reader sees first (`first_sight`) is parsed here within a
// bound of its own.
export function block_tree_now(source: string, options: HastOptions, first_sight = false): BlockTree | undefined {
  const known = block_tree_known(source, options);
  if (known !== undefined) return known;
  const message = message_of(options);
  if (!may_parse_here(source, first_sight) || block_shape(source) !== "inline") return undefined;
  const started = performance.now();
  try {
    return kept.set(message, source, parse_on_page(source, options));
  } finally {
    charge(performance.now() - started, first_sight ? source.length : 0);
  }
}

// Parses, as `block_tree_now` would each of them, those of consecutive blocks
// of one text (`blocks`, those at `order`'s end first) that the reader sees
// first, within the bound of characters for them: the unknown ones in a run
// are parsed together, at about half the cost of one by one.
export function parse_first_sight(blocks: readonly string[], options: HastOptions, from_end: boolean): void {
  const message = message_of(options);
  const taken: number[] = [];
  let chars = first_sight_spent;
  for (let step = 0; step < blocks.length; step += 1) {
    const index = from_end ? blocks.length - 1 - step : step;
    const source = blocks[index];
    if (block_tree_known(source, options) !== undefined) continue;
    if (block_shape(source) !== "inline" || chars + source.length > FIRST_SIGHT_CHARS) break;
    chars += source.length;
    taken.push(index);
  }
  if (taken.length === 0) return;
  if (from_end) taken.reverse();
  const started = performance.now();
  let chars_parsed = 0;
  try {
    // Runs of consecutive blocks, each parsed together.
    for (let first = 0; first < taken.length;) {
      let last = first;
      while (last + 1 < taken.length && taken[last + 1] === taken[last] + 1) last += 1;
      const run = taken.slice(first, last + 1).map((index) => blocks[index]);
      const trees = parse_run_on_page(run, options);
      run.forEach((source, index) => {
        kept.set(message, source, trees[index]);
        chars_parsed += source.length;
      });
      first = last + 1;
    }
  } finally {
    charge(performance.now() - started, chars_parsed);
  }
}

// The screenful a reader sees first has been parsed in a task of its own,
// just before the task that draws it: that task parses nothing more, and
// leaves what else it draws to the slices after its frame.
export function first_sight_prepared(): void {
  charge(INLINE_BUDGET_MS, FIRST_SIGHT_CHARS);
}

// Blocks are parsed together only where their joined text is within the
// bounds each of them is: nesting counted across them could be beyond it.
function parse_run_on_page(run: readonly string[], options: HastOptions): BlockTree[] {
  if (run.length > 1 && block_shape(run.join("")) === "inline") {
    try {
      const trees = markdown_blocks_to_hast(run, options);
      if (trees !== undefined) return trees.map(bounded);
    } catch {
      // Each block alone says which of them fails.
    }
  }
  return run.map((source) => parse_on_page(source, options));
}

interface Pending {
  readonly request: ParseRequest;
  readonly interest: Interest;
  readonly resolve: (tree: BlockTree | undefined) => void;
}

// One worker at a time; requests wait their turn so that the time limit
// measures the block's own parse.
class WorkerQueue {
  private worker: Worker | null = null;
  // The worker has loaded its parser: only then does a block's time start.
  private ready = false;
  private readonly waiting = new ParseQueue<Pending>();
  private current: { pending: Pending; timer: ReturnType<typeof setTimeout> } | null = null;
  private next_id = 1;

  parse(source: string, options: HastOptions, interest: Interest): Promise<BlockTree | undefined> {
    return new Promise((resolve) => {
      this.waiting.push({ request: { id: this.next_id++, source, options }, interest, resolve }, interest);
      this.pump();
    });
  }

  private start(): Worker | null {
    try {
      const worker = new Worker(new URL("./markdown_worker.ts", import.meta.url), { type: "module" });
      this.ready = false;
      worker.onmessage = ({ data }: MessageEvent<ParseAnswer>) => this.answered(data);
      // A worker that cannot load leaves every block it was given as text.
      worker.onerror = () => this.finish("text", true);
      return worker;
    } catch {
      return null;
    }
  }

  private pump(): void {
    if (this.current !== null) return;
    const pending = this.waiting.take((dropped) => dropped.resolve(undefined));
    if (pending === undefined) return;
    this.worker ??= this.start();
    if (this.worker === null) {
      pending.resolve("text");
      this.pump();
      return;
    }
    this.current = { pending, timer: setTimeout(() => this.finish("text", true), this.ready ? WORKER_LIMIT_MS : WORKER_START_LIMIT_MS) };
    this.worker.postMessage(pending.request);
  }

  private answered(answer: ParseAnswer): void {
    if ("ready" in answer) {
      this.ready = true;
      // The block waiting on the start gets its own time from now.
      if (this.current !== null) {
        clearTimeout(this.current.timer);
        this.current.timer = setTimeout(() => this.finish("text", true), WORKER_LIMIT_MS);
      }
      return;
    }
    if (this.current?.pending.request.id !== answer.id) return;
    this.finish("tree" in answer ? bounded(answer.tree) : "text", false);
  }

  private finish(tree: BlockTree, replace_worker: boolean): void {
    const current = this.current;
    if (current === null) return;
    clearTimeout(current.timer);
    this.current = null;
    if (replace_worker) {
      this.worker?.terminate();
      this.worker = null;
    }
    current.pending.resolve(tree);
    this.pump();
  }
}

let queue: WorkerQueue | null = null;

// Small plain blocks that came past the budget of the task that drew them:
// parsed on this thread after the frames that follow, those in view first. The worker is
// kept for the blocks that need its time limit: woken for small ones, it
// would compile the whole parser a second time (megabytes of the page's
// memory, for as long as the page lives) to parse what this thread, its
// parser warm, parses in a millisecond.
class PageThreadQueue {
  private readonly waiting = new ParseQueue<{
    readonly source: string;
    readonly options: HastOptions;
    readonly resolve: (tree: BlockTree | undefined) => void;
  }>();
  private scheduled = false;

  parse(source: string, options: HastOptions, interest: Interest): Promise<BlockTree | undefined> {
    return new Promise((resolve) => {
      this.waiting.push({ source, options, resolve }, interest);
      this.schedule();
    });
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    after_frame(() => this.run(), true);
  }

  // At least one block after each frame, then as many as the budget allows:
  // runs chained by timers alone held the engine's frames back.
  private run(): void {
    this.scheduled = false;
    const started = performance.now();
    do {
      const next = this.waiting.take((dropped) => dropped.resolve(undefined));
      if (next === undefined) return;
      next.resolve(parse_on_page(next.source, next.options));
    } while (performance.now() - started < LATER_BUDGET_MS);
    this.schedule();
  }
}

const page_queue = new PageThreadQueue();

function parse_on_page(source: string, options: HastOptions): BlockTree {
  try {
    return bounded(markdown_to_hast(source, options));
  } catch {
    return "text";
  }
}

// Without workers (tests in jsdom) a block waits for the next task.
function parse_here(source: string, options: HastOptions, interest: Interest): Promise<BlockTree | undefined> {
  return new Promise((resolve) => setTimeout(() => {
    if (interest.cancelled) {
      resolve(undefined);
      return;
    }
    resolve(parse_on_page(source, options));
  }, 0));
}

// A short reply of the usual kinds: headings, emphasis, code, links, paths,
// lists, a table, a quote and a fence.
const WARM_UP_TEXT = [
  "## What changed",
  "The reader in `src/store/reader.ts` keeps **every** caller in step, *so a late answer* never wins; see docs/plan.md:12 and [the notes](https://example.com/notes).",
  "- first point, with `value_1`\n- second point, ~~struck~~\n  1. nested\n  2. ordered\n- [x] done",
  "| name | value |\n| --- | ---: |\n| step | 1 |",
  "> [!NOTE]\n> A quoted line.",
  "```ts\nexport function step(items: readonly number[]): number {\n  return items.reduce((sum, each) => sum + each, 0);\n}\n```",
].join("\n\n");

// Parses a short reply once on the page's thread, so that the engine has
// compiled the parser before the first task is opened: run for the first
// time it takes several times as long, which the first replies shown would
// wait for. The tree is given back to be drawn likewise; none is kept.
export function warm_inline_parser(): HastRoot {
  return markdown_to_hast(WARM_UP_TEXT, { clobberPrefix: "warm-up-", footnoteLabel: "", lineBreaks: false });
}

// The block's tree once parsed; undefined when the interest was cancelled first.
export function parse_block(source: string, options: HastOptions, interest: Interest): Promise<BlockTree | undefined> {
  const message = message_of(options);
  const known = kept.get(message, source);
  if (known !== undefined) return Promise.resolve(known);
  const parsed = block_shape(source) === "inline"
    ? page_queue.parse(source, options, interest)
    : typeof Worker === "undefined" ? parse_here(source, options, interest) : (queue ??= new WorkerQueue()).parse(source, options, interest);
  return parsed.then((tree) => (tree === undefined ? undefined : kept.set(message, source, tree)));
}
