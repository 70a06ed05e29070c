// The page's one channel for short notices (toasts): operations post a text
// already in the interface language, as information or as an error, with at
// most one action (a button that does something and dismisses the notice);
// the view that renders the list reads it through `useSyncExternalStore` and
// dismisses each one.

export type NoticeKind = "info" | "error";

export interface NoticeAction {
  readonly label: string;
  readonly run: () => void;
}

export interface Notice {
  readonly id: number;
  readonly text: string;
  readonly kind: NoticeKind;
  readonly action?: NoticeAction;
}

export interface NoticeOptions {
  readonly kind?: NoticeKind;
  readonly action?: NoticeAction;
}

export class NoticeChannel {
  private list: readonly Notice[] = [];
  private next_id = 1;
  private readonly listeners = new Set<() => void>();

  // A plain text is information; operations that report a failure say so.
  readonly post = (text: string, options: NoticeOptions = {}): void => {
    const { kind = "info", action } = options;
    this.set([...this.list, action === undefined ? { id: this.next_id++, text, kind } : { id: this.next_id++, text, kind, action }]);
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
