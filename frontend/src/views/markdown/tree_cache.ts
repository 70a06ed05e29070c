// Parsed blocks kept per message, so that a message scrolled back into view
// is not parsed again. A tree costs memory in proportion to its text, so the
// kept text is bounded: past the bound the message drawn least recently goes
// first, whole (its blocks are drawn together).

// What one kept block counts for beside its text.
const ENTRY_CHARS = 64;

export class TreeCache<T> {
  private readonly messages = new Map<string, { chars: number; readonly trees: Map<string, T> }>();
  private chars = 0;
  private last: string | null = null;

  constructor(private readonly limit_chars: number) {}

  get(message: string, source: string): T | undefined {
    const kept = this.messages.get(message);
    if (kept === undefined) return undefined;
    this.touch(message, kept);
    return kept.trees.get(source);
  }

  set(message: string, source: string, tree: T): T {
    let kept = this.messages.get(message);
    if (kept === undefined) {
      kept = { chars: 0, trees: new Map() };
      this.messages.set(message, kept);
    } else {
      this.touch(message, kept);
    }
    this.last = message;
    if (!kept.trees.has(source)) {
      kept.trees.set(source, tree);
      kept.chars += source.length + ENTRY_CHARS;
      this.chars += source.length + ENTRY_CHARS;
      this.evict();
    }
    return tree;
  }

  private touch(message: string, kept: { chars: number; readonly trees: Map<string, T> }): void {
    if (this.last === message) return;
    this.messages.delete(message);
    this.messages.set(message, kept);
    this.last = message;
  }

  // The message being kept stays, however long it is.
  private evict(): void {
    for (const [message, kept] of this.messages) {
      if (this.chars <= this.limit_chars || message === this.last) return;
      this.messages.delete(message);
      this.chars -= kept.chars;
    }
  }
}
