// The appearance section's saves: each control sends its key alone; a failed
// key is remembered (its patch and message) until that key changes again,
// and "Retry" sends every remembered patch once more.
import { useCallback, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { APPEARANCE_KEYS, type AppearanceKey, type AppearancePatch } from "../../store/appearance_saves";
import { use_appearance_saves } from "../../store/use_workspace_store";

export interface AppearanceFailure {
  readonly key: AppearanceKey;
  readonly patch: AppearancePatch;
  readonly message: string;
}

export function use_appearance_changes() {
  const saves = use_appearance_saves();
  const { failure_message } = use_language();
  const [failures, set_failures] = useState<ReadonlyMap<AppearanceKey, AppearanceFailure>>(new Map());
  // Each key's latest change: a failure of an earlier one is old news.
  const latest = useRef(new Map<AppearanceKey, AppearancePatch>());

  const change = useCallback((patch: AppearancePatch) => {
    const keys = APPEARANCE_KEYS.filter((key) => Object.hasOwn(patch, key));
    for (const key of keys) latest.current.set(key, patch);
    set_failures((before) => {
      if (!keys.some((key) => before.has(key))) return before;
      const after = new Map(before);
      for (const key of keys) after.delete(key);
      return after;
    });
    saves.save(patch).catch((error: unknown) => {
      const message = failure_message(error);
      const still = keys.filter((key) => latest.current.get(key) === patch);
      if (still.length === 0) return;
      set_failures((before) => new Map([...before, ...still.map((key) => [key, { key, patch, message }] as const)]));
    });
  }, [saves, failure_message]);

  const retry = useCallback(() => {
    for (const patch of new Set([...failures.values()].map((failure) => failure.patch))) change(patch);
  }, [failures, change]);

  return { change, failures: [...failures.values()], retry };
}
