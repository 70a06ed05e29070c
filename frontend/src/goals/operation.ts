// What every goal operation shares: the time it stamps, the language of the
// texts it stores, record identifiers with their prefixes, and copies.

import type { Goal, GoalSource } from "../state";
import { new_id, now_iso } from "../state/ids";
import { GOAL_TEXTS } from "./messages";
import { type BothTexts, type Language, pick_text, Refusal } from "../text/both_texts";

export interface GoalOptions {
  // ISO 8601 UTC text; the current time when absent.
  readonly now?: string;
  // The interface language of the texts the operation stores; English when absent.
  readonly language?: Language;
}

export type RecordPrefix = "goal" | "criterion" | "state-entry" | "proposal" | "stage" | "review";

export function prefixed_id(prefix: RecordPrefix): string {
  return `${prefix}-${new_id()}`;
}

export function time_of(options: GoalOptions | undefined): string {
  return options?.now ?? now_iso();
}

export function stored_text(texts: BothTexts, options: GoalOptions | undefined): string {
  return pick_text(texts, options?.language ?? "en");
}

export function refuse_goal(texts: BothTexts): never {
  throw new Refusal(texts);
}

// A goal's `updatedAt` never goes back, even when the clock does (or when a
// later stamp came from another machine): the later of now and the stored one.
export function goal_stamp(goal: Goal, options: GoalOptions | undefined): string {
  const now = time_of(options);
  const stored = Date.parse(goal.updatedAt);
  return Number.isFinite(stored) && stored > Date.parse(now) ? goal.updatedAt : now;
}

export function copy<T>(value: T): T {
  return structuredClone(value);
}

export function default_source(options: GoalOptions | undefined): GoalSource {
  return { kind: "user", label: stored_text(GOAL_TEXTS.user_provided, options) };
}

export function trimmed(text: string | undefined | null): string {
  return typeof text === "string" ? text.trim() : "";
}
