/// <reference types="vite/client" />
// The recorded runtime-event streams (scripts/record-golden-events) that the
// golden tests replay, and the workspace each recording starts from.

import { deep_freeze, type RuntimeAdapter, type RuntimeEvent, type WorkspaceSnapshot } from "../state";
import { run_member, task_record, task_run, workspace } from "./event_fixtures";

const files = import.meta.glob<string>("../events/golden/*.jsonl", { query: "?raw", import: "default", eager: true });

const ADAPTER_PREFIXES: readonly RuntimeAdapter[] = ["claude", "codex", "kimi", "pi"];

export interface GoldenRecording {
  // The file's name without its folder and extension; expected files share it.
  readonly name: string;
  readonly adapter: RuntimeAdapter | undefined;
  readonly events: readonly RuntimeEvent[];
}

function events_of(text: string): RuntimeEvent[] {
  return text.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line) as RuntimeEvent);
}

export const golden_recordings: readonly GoldenRecording[] = Object.entries(files).map(([path, text]) => {
  const name = path.replace(/^.*\//, "").replace(/\.jsonl$/, "");
  const adapter = ADAPTER_PREFIXES.find((prefix) => name.startsWith(`${prefix}-`));
  return { name, adapter, events: deep_freeze(events_of(text)) };
});

// One task with one run per recorded turn, each with the recorded member
// running, as the run start leaves it.
export function starting_workspace(events: readonly RuntimeEvent[], adapter: RuntimeAdapter): WorkspaceSnapshot {
  const runs = [...new Set(events.map((event) => event.runId))].map((run_id) => {
    const members = [...new Set(events.filter((event) => event.runId === run_id).map((event) => event.memberId))];
    return task_run(run_id, members.map((member_id) => run_member(member_id, adapter)));
  });
  return workspace([task_record(events[0].taskId, runs)]);
}

// Long texts are shown by their ends and length, so the expected files stay readable.
export function shown(text: string): string {
  return text.length <= 240 ? text : `${text.slice(0, 120)} … ${text.slice(-60)} (${text.length} characters)`;
}
