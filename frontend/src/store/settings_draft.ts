// Whether the settings page holds changes not yet saved: the page sets it,
// and whatever must not lose them (the update's install and restart) reads it.

export class SettingsDraftFlag {
  private unsaved = false;
  private readonly listeners = new Set<() => void>();

  readonly get = (): boolean => this.unsaved;

  readonly set = (unsaved: boolean): void => {
    if (unsaved === this.unsaved) return;
    this.unsaved = unsaved;
    for (const listener of this.listeners) listener();
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}
