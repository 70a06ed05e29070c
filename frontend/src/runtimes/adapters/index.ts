// The agent records by adapter name.

import type { RuntimeConfig } from "../../state";
import { CLAUDE } from "./claude";
import { CODEX } from "./codex";
import { GENERIC, UNKNOWN } from "./generic";
import { KIMI } from "./kimi";
import { PI } from "./pi";
import type { AgentRecord } from "./record";

export type { AgentRecord, ModelReport, TokenUsage } from "./record";

const RECORDS: ReadonlyMap<string, AgentRecord> = new Map([
  ["codex", CODEX], ["claude", CLAUDE], ["kimi", KIMI], ["pi", PI], ["generic", GENERIC],
]);

// Every record, in one fixed order for walks that visit them all.
export const AGENT_RECORDS: readonly AgentRecord[] = [...RECORDS.values()];

export function agent_record(adapter: string | undefined): AgentRecord {
  return (adapter === undefined ? undefined : RECORDS.get(adapter)) ?? UNKNOWN;
}

// Whether the runtime gets the prompt: a one-process-per-turn runtime only
// through a "{prompt}" argument.
export function takes_prompt(runtime: RuntimeConfig): boolean {
  return !agent_record(runtime.adapter).one_process_per_turn || (runtime.args ?? []).some((arg) => arg.includes("{prompt}"));
}
