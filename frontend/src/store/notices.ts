// The page's one channel for short notices (toasts): operations post a text
// already in the interface language; the view that renders the list reads it
// through `useSyncExternalStore` and dismisses each one.

export interface Notice {
  readonly id: number;
  readonly text: string;
}

export class NoticeChannel {
  private list: readonly Notice[] = [];
  private next_id = 1;
  private readonly listeners = new Set<() => void>();

  readonly post = (text: string): void => {
    this.set([...this.list, { id: this.next_id++, text }]);
  };

  readonly dismiss = (id: number): void => {
    if (this.list.some((notice) => notice.id === id)) this.set(this.list.filter((notice) => notice.id !== id));
  };

  readonly get = (): readonly Notice[] => this.list;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(list: readonly Notice[]): void {
    this.list = list;
    for (const listener of this.listeners) listener();
  }
}
