import { useEffect, useState, useSyncExternalStore } from "react";

// A clock that ticks every second while some view holds it; the elapsed
// cells read it alone, so a tick re-renders nothing else.
export class SecondClock {
  private now = Date.now();
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly listeners = new Set<() => void>();

  readonly get = (): number => this.now;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  start(): () => void {
    this.now = Date.now();
    this.timer = setInterval(() => {
      this.now = Date.now();
      for (const listener of this.listeners) listener();
    }, 1000);
    return () => {
      if (this.timer !== null) clearInterval(this.timer);
      this.timer = null;
    };
  }
}

// One clock for the life of the view that holds it, ticking while it is shown.
export function useSecondClock(): SecondClock {
  const [clock] = useState(() => new SecondClock());
  useEffect(() => clock.start(), [clock]);
  return clock;
}

export function useClockNow(clock: SecondClock): number {
  return useSyncExternalStore(clock.subscribe, clock.get);
}
