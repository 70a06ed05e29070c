// Walking a task's stored history with several pages in flight. The first
// page fixes the boundary (`through`); the positions after it are split into
// spans of one full page each, and a small window of spans is asked for at
// once, so the bridge's round trip is paid about once per window rather than
// once per page. Each span is walked with its own cursor (a page cut short by
// its byte limit continues within the span), and the pages are handed on in
// the order of their positions.
import type { EventPageAnswer } from "../shell/workspace_commands";
import { refuse } from "../text/both_texts";

export type PageReader<E> = (after: number, through: number | null) => Promise<EventPageAnswer<E>>;

// A page holds at most this many events, so a span of as many positions
// is one page unless its events are large.
export const PAGE_EVENTS = 256;
// Spans asked for at once: enough that the page's thread, which reads each
// page as it comes, need not wait for the next one's round trip through both
// processes' busy main loops (a page crosses whole, as one message).
export const PAGES_IN_FLIGHT = 16;

export class Cancelled extends Error {
  constructor() {
    super("Cancelled");
    this.name = "Cancelled";
  }
}

function check_abort(abort: AbortSignal): void {
  if (abort.aborted) throw new Cancelled();
}

function advanced(after: number, next: number): number {
  if (!(next > after)) refuse("历史分页游标没有前进", "History pagination cursor did not advance");
  return next;
}

// The pages of positions (after, through].
async function read_span<E>(read: PageReader<E>, after: number, through: number, abort: AbortSignal): Promise<(readonly E[])[]> {
  const pages: (readonly E[])[] = [];
  for (let cursor = after; ;) {
    check_abort(abort);
    const page = await read(cursor, through);
    pages.push(page.events);
    if (page.next === null) return pages;
    cursor = advanced(cursor, page.next);
  }
}

export async function walk_history<E>(read: PageReader<E>, abort: AbortSignal, on_page: (events: readonly E[]) => void): Promise<void> {
  check_abort(abort);
  const first = await read(-1, null);
  check_abort(abort);
  if (first.next === null) {
    on_page(first.events);
    return;
  }
  const through = first.through;
  let start = advanced(-1, first.next);
  const asked: Promise<(readonly E[])[]>[] = [];
  const ask_next = () => {
    if (start >= through) return;
    const end = Math.min(start + PAGE_EVENTS, through);
    const span = read_span(read, start, end, abort);
    span.catch(() => undefined);  // a later span's failure is seen when its turn comes
    asked.push(span);
    start = end;
  };
  for (let index = 0; index < PAGES_IN_FLIGHT; index += 1) ask_next();
  // The first page is handed on while the window's requests are under way.
  on_page(first.events);
  while (asked.length > 0) {
    const pages = await asked.shift()!;
    check_abort(abort);
    ask_next();
    for (const page of pages) on_page(page);
  }
}
