// The picker's searches, one at a time in the order typed. Each keystroke
// would otherwise start a walk of up to half a second, and nothing orders
// the answers: an older, slower answer could replace a newer list and Enter
// would insert a path the person never saw. So a search starts only after
// typing pauses, each is tagged, and an answer counts only while its tag is
// still the latest.

export type SearchState<R> =
  | { readonly status: "idle" }
  | { readonly status: "searching" }
  | { readonly status: "done"; readonly result: R }
  | { readonly status: "failed"; readonly error: unknown };

export interface Timers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const system_timers: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const SEARCH_PAUSE_MS = 100;

export class LatestSearch<Q, R> {
  private tag = 0;
  private timer: unknown = null;

  constructor(
    private readonly search: (query: Q) => Promise<R>,
    // Each state with the query it belongs to (none for idle).
    private readonly publish: (state: SearchState<R>, query: Q | null) => void,
    private readonly pause_ms = SEARCH_PAUSE_MS,
    private readonly timers: Timers = system_timers,
  ) {}

  // Searches for `query` once typing pauses; every answer to an earlier request is dropped.
  request(query: Q): void {
    const tag = this.supersede();
    this.publish({ status: "searching" }, query);
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.search(query).then(
        (result) => this.settle(tag, { status: "done", result }, query),
        (error: unknown) => this.settle(tag, { status: "failed", error }, query),
      );
    }, this.pause_ms);
  }

  // Drops whatever is pending or running.
  cancel(): void {
    this.supersede();
    this.publish({ status: "idle" }, null);
  }

  private supersede(): number {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.tag += 1;
    return this.tag;
  }

  private settle(tag: number, state: SearchState<R>, query: Q): void {
    if (tag === this.tag) this.publish(state, query);
  }
}
