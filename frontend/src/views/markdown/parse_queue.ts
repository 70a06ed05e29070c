// The order in which blocks waiting for the parser are served. A block in
// view goes before one out of it, and among each the one asked for (or come
// into view) last goes first: it is what the reader has just scrolled to,
// while those asked for earlier may have left the view. A block no longer
// drawn is dropped unparsed.

export interface Interest {
  // The block is no longer drawn.
  cancelled: boolean;
  // The block is in or near the view.
  visible: boolean;
  // When the block was asked for or last came into view; set by the queue.
  asked: number;
}

let clock = 0;

// Marks the block as in or out of view; one coming into view counts as asked for now.
export function set_visible(interest: Interest, visible: boolean): void {
  if (visible && !interest.visible) interest.asked = ++clock;
  interest.visible = visible;
}

export function new_interest(visible = true): Interest {
  return { cancelled: false, visible, asked: ++clock };
}

function before(a: Interest, b: Interest): boolean {
  return a.visible !== b.visible ? a.visible : a.asked > b.asked;
}

export class ParseQueue<T> {
  private readonly waiting: { readonly item: T; readonly interest: Interest }[] = [];

  push(item: T, interest: Interest): void {
    this.waiting.push({ item, interest });
  }

  // The next block to parse; those dropped on the way are handed to `dropped`.
  take(dropped: (item: T) => void): T | undefined {
    let best = -1;
    for (let index = 0; index < this.waiting.length;) {
      const { item, interest } = this.waiting[index];
      if (interest.cancelled) {
        this.waiting.splice(index, 1);
        dropped(item);
        continue;
      }
      if (best === -1 || before(interest, this.waiting[best].interest)) best = index;
      index += 1;
    }
    return best === -1 ? undefined : this.waiting.splice(best, 1)[0].item;
  }
}
