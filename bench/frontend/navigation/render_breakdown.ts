// Which components render on a live event, and for how long: a stand-in for
// the developer tools' hook, installed before React loads (import this module
// first), that walks each committed tree. A fiber rendered in a commit when
// it did work (React's PerformedWork flag) and was not already the current
// fiber at the commit before: a subtree React skipped keeps its old fibers,
// flags and all. Self time is the fiber's profiler time less its children's.

interface Fiber {
  readonly tag: number;
  readonly type: unknown;
  readonly flags: number;
  readonly child: Fiber | null;
  readonly sibling: Fiber | null;
  readonly actualDuration?: number;
}

export interface ComponentRenders {
  readonly name: string;
  readonly renders: number;
  readonly self_ms: number;
}

const PERFORMED_WORK = 1;
// Function, class, forwardRef, memo and simple memo components.
const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]);

function name_of(fiber: Fiber): string | null {
  if (!COMPONENT_TAGS.has(fiber.tag)) return null;
  const type = fiber.type as { name?: string; displayName?: string; render?: { name?: string } } | null;
  if (typeof type === "function") return type.displayName ?? (type.name || "anonymous");
  return type?.render?.name ?? "anonymous";
}

let recording = false;
let commits = 0;
let generation = 0;
const current_at = new WeakMap<Fiber, number>();
const totals = new Map<string, { renders: number; self_ms: number }>();

function walk(first: Fiber | null): void {
  for (let fiber = first; fiber !== null; fiber = fiber.sibling) {
    const fresh = current_at.get(fiber) !== generation - 1;
    current_at.set(fiber, generation);
    const name = name_of(fiber);
    if (recording && name !== null && fresh && (fiber.flags & PERFORMED_WORK) !== 0) {
      let children_ms = 0;
      for (let child = fiber.child; child !== null; child = child.sibling) children_ms += child.actualDuration ?? 0;
      const entry = totals.get(name) ?? { renders: 0, self_ms: 0 };
      entry.renders += 1;
      entry.self_ms += (fiber.actualDuration ?? 0) - children_ms;
      totals.set(name, entry);
    }
    walk(fiber.child);
  }
}

(globalThis as Record<string, unknown>).__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
  supportsFiber: true,
  renderers: new Map(),
  isDisabled: false,
  inject: () => 1,
  checkDCE: () => undefined,
  onScheduleFiberRoot: () => undefined,
  onCommitFiberUnmount: () => undefined,
  onPostCommitFiberRoot: () => undefined,
  onCommitFiberRoot: (_renderer: number, root: { current: Fiber }) => {
    generation += 1;
    if (recording) commits += 1;
    walk(root.current);
  },
};

function start_breakdown(): void {
  totals.clear();
  commits = 0;
  recording = true;
}

// The components that rendered since the start, the costliest first.
function stop_breakdown(): { commits: number; components: ComponentRenders[] } {
  recording = false;
  const components = [...totals].map(([name, each]) => ({ name, ...each })).sort((a, b) => b.self_ms - a.self_ms);
  return { commits, components };
}

// The live page finds the breakdown here, so that a page built without it
// walks no tree on each commit.
(globalThis as Record<string, unknown>).__render_breakdown__ = { start: start_breakdown, stop: stop_breakdown };
