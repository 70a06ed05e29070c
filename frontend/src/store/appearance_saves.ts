// Appearance changes apply at once and save by themselves. Each key keeps
// the value last saved for it; a failed save takes back only the keys no
// later change has touched since, so two quick changes of which the first
// fails keep the second. While any such save runs `saving()` is true (the
// update flow waits for it).

import { assign, type Update, type WorkspaceSettings } from "../state";

export const APPEARANCE_KEYS = [
  "theme", "fontFamily", "language", "backgroundImage", "backgroundImageOpacity", "backgroundSurfaceOpacity",
] as const;
export type AppearanceKey = (typeof APPEARANCE_KEYS)[number];
// A key set to undefined is removed from the settings.
export type AppearancePatch = { -readonly [K in AppearanceKey]?: WorkspaceSettings[K] };

// Values compare by content: a background image is a small record.
const same = (left: unknown, right: unknown) => left === right || JSON.stringify(left) === JSON.stringify(right);

export class AppearanceSaves {
  private readonly baseline = new Map<AppearanceKey, unknown>();
  private readonly latest_request = new Map<AppearanceKey, number>();
  private readonly saved_request = new Map<AppearanceKey, number>();
  private sequence = 0;
  private count = 0;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly update: Update,
    private readonly settings: () => WorkspaceSettings | null,
  ) {}

  readonly saving = (): boolean => this.count > 0;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Applies the patch at once and resolves when it is stored; a failure
  // takes the patch's keys back (those not changed again since) and is
  // passed on.
  readonly save = async (patch: AppearancePatch): Promise<void> => {
    const sequence = ++this.sequence;
    const current = this.settings();
    const keys = APPEARANCE_KEYS.filter((key) => Object.hasOwn(patch, key));
    if (current !== null) {
      for (const key of keys) if (!this.baseline.has(key)) this.baseline.set(key, current[key]);
    }
    const changed = current === null ? [] : keys.filter((key) => !same(current[key], patch[key]));
    if (changed.length === 0) return this.update((snapshot) => snapshot);
    for (const key of changed) this.latest_request.set(key, sequence);
    const values = Object.fromEntries(changed.map((key) => [key, patch[key]])) as AppearancePatch;
    this.set_count(this.count + 1);
    try {
      await this.update((snapshot) => assign(snapshot, { settings: assign(snapshot.settings, values) }));
      for (const key of changed) {
        if ((this.saved_request.get(key) ?? 0) > sequence) continue;
        this.saved_request.set(key, sequence);
        this.baseline.set(key, values[key]);
      }
    } catch (error) {
      const restored = Object.fromEntries(changed.map((key) => [key, this.baseline.get(key)])) as AppearancePatch;
      await this.update((snapshot) => {
        const back = changed.filter((key) => this.latest_request.get(key) === sequence && same(snapshot.settings[key], values[key]));
        if (back.length === 0) return snapshot;
        const undo = Object.fromEntries(back.map((key) => [key, restored[key]])) as AppearancePatch;
        return assign(snapshot, { settings: assign(snapshot.settings, undo) });
      }).catch(() => undefined);
      throw error;
    } finally {
      this.set_count(this.count - 1);
    }
  };

  private set_count(count: number): void {
    this.count = count;
    for (const listener of this.listeners) listener();
  }
}
