// The page's run controls: plain mutable fields read at the moment of use
// (and again after every await), never React state, so that two quick clicks
// see each other at once.

export class RunControls {
  // One start at a time, from its first check to its last launch answer.
  starting = false;
  // Runs whose stop was asked for: members not launched yet are not launched.
  readonly canceled = new Set<string>();
  // Grows whenever a start or a reverting update ends; orchestration looks
  // again on each change.
  counter = 0;
  private readonly listeners = new Set<() => void>();

  // `reverting` counts the reverting updates in flight.
  constructor(readonly reverting: () => number = () => 0) {}

  bump(): void {
    this.counter += 1;
    for (const listener of this.listeners) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
