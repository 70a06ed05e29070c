// How much of the replies in a scrolling list is turned into elements between
// two frames. The blocks of a reply's screenful in view are drawn at once;
// those drawn ahead of the view, parsed or kept from before, within a budget
// per frame: a block past it shows as the text it is until a later frame,
// those nearest the view first. A task reopened, every tree kept, drew all
// of its reply near the view in the frame after its screenful, and held that
// frame for a hundred ms and more.
import { after_next_paint } from "../../store/after_paint";

// What drawing a block costs, counted as the elements and texts of its tree
// and this much more for the block itself (its component, its watch).
export const BLOCK_COST = 12;
// What may be drawn between two frames: about a third of a tall view's
// screenful of prose, lists and code.
export const COST_PER_FRAME = 160;

export interface DrawWaiter {
  readonly cost: number;
  // How far the block is from the list's view, in pixels; 0 within it.
  readonly distance: () => number;
  readonly grant: () => void;
}

let spent = 0;
let reset_asked = false;
const waiting = new Set<DrawWaiter>();

function charge(cost: number): void {
  spent += cost;
  if (reset_asked) return;
  reset_asked = true;
  after_next_paint(() => {
    reset_asked = false;
    spent = 0;
    grant_waiting();
  });
}

// Takes `cost` from this frame's budget and says whether the block may be
// drawn now: the first block of a frame always may, however large.
export function take_draw(cost: number): boolean {
  if (spent > 0 && spent + cost > COST_PER_FRAME) {
    if (!reset_asked) charge(0);
    return false;
  }
  charge(cost);
  return true;
}

// Draws those waiting, nearest the view first, within the frame's budget.
function grant_waiting(): void {
  if (waiting.size === 0) return;
  const nearest = [...waiting].map((waiter) => ({ waiter, distance: waiter.distance() })).sort((a, b) => a.distance - b.distance);
  for (const { waiter } of nearest) {
    if (!take_draw(waiter.cost)) break;
    waiting.delete(waiter);
    waiter.grant();
  }
}

// Has the block drawn in a later frame; gives the function that withdraws it.
export function wait_to_draw(waiter: DrawWaiter): () => void {
  waiting.add(waiter);
  if (!reset_asked) charge(0);
  return () => {
    waiting.delete(waiter);
  };
}
