// Work written as steps (a generator that yields between them) done all at
// once, for a caller that cannot wait: its result.
export function finish_steps<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const step = steps.next();
    if (step.done === true) return step.value;
  }
}
