// What one streamed line of a command-line agent keeps in the page's memory
// and what it allocates on its way, in Node, through the page's own store:
// the live events arrive as the shell hands them over (fifty to a delivery,
// parsed from their JSON), are batched and applied by the workspace store,
// and saved by the desktop storage and its ledger (the save serialised as the
// bridge would send it). After a collection, the heap's growth over the lines
// is what they keep; a heap snapshot splits it by kind, against the floor of
// the events' own stored JSON. With --allocations, the sampling heap profiler
// (collected objects included) gives what each line allocates, by function.
// The window's own figures (the engine's heap, the web process's resident
// size) are the streaming-memory benchmark's (run-window.mjs); this tells
// the page's share of them. Run with the collector exposed:
//   cd frontend && node --expose-gc node_modules/.bin/vite-node ../bench/frontend/streaming_memory/kept_per_line.ts [-- --lines 20000] [--allocations]
import { randomUUID } from "node:crypto";
import { Session } from "node:inspector/promises";
import { readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeHeapSnapshot } from "node:v8";
import { desktop_storage } from "../../../frontend/src/store/storage";
import { WorkspaceStore } from "../../../frontend/src/store/workspace_store";
import type { WorkspaceCommands } from "../../../frontend/src/shell/workspace_commands";

const option = (name: string, fallback: number) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const LINES = option("--lines", 20_000);
const allocations = process.argv.includes("--allocations");
const PER_DELIVERY = 50;
const collect = (globalThis as { gc?: () => void }).gc;
if (collect === undefined) throw new Error("run node with --expose-gc");
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const runtime = { id: "printer", name: "Printer", executable: "printer", adapter: "generic", enabled: true, args: ["{prompt}"], defaultModel: "" };
const member = { id: "m", name: "Printer", role: "Execution", runtimeId: "printer", modelId: "", model: "", status: "running", runtime };
const run_id = randomUUID();
const stored = JSON.stringify({
  version: 2, goals: [], agents: [], settings: { runtimes: [runtime], models: [] },
  tasks: [{
    id: "stream", title: "Long stream", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [member],
    createdAt: "2026-01-01T00:00:00.000Z", messages: [], events: [],
    runs: [{ id: run_id, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "p", members: [member] }],
  }],
});

let deliver: ((payload: unknown) => void) | null = null;
let saved_json = 0;
const commands: WorkspaceCommands = {
  load_workspace_summary: () => Promise.resolve(JSON.parse(stored)),
  load_task_event_rows: () => Promise.resolve({ rows: [], names: [], through: 0, next: null }),
  save_state_delta: (state) => {
    saved_json += JSON.stringify({ state }).length;
    return Promise.resolve();
  },
  load_trace_events: () => Promise.resolve([]),
  active_runtime_turns: () => Promise.resolve([{ runId: run_id, memberId: "m", stopping: false }]),
  listen_runtime_events: (handler) => {
    deliver = handler;
    return Promise.resolve(() => Promise.resolve());
  },
};
const store = new WorkspaceStore({ storage: desktop_storage(commands), language: () => "en" });
await store.start();

// The lines as the window benchmark's agent prints them, in deliveries as the shell gathers them.
const pad = "x".repeat(171);
let time = Date.UTC(2026, 0, 1);
let event_json = 0;
async function stream(from: number, to: number): Promise<void> {
  for (let start = from; start < to; start += PER_DELIVERY) {
    const events: string[] = [];
    for (let n = start; n < Math.min(to, start + PER_DELIVERY); n += 1) {
      time += 2;
      events.push(JSON.stringify({
        id: randomUUID(), taskId: "stream", runId: run_id, memberId: "m", timestamp: new Date(time).toISOString(), kind: "stdout",
        text: `line ${String(n).padStart(6, "0")} of the long run ${pad}\n`,
      }));
    }
    for (const event of events) event_json += event.length;
    for (const payload of JSON.parse(`[${events.join(",")}]`) as unknown[]) deliver!(payload);
    await sleep(20);
  }
  // The last batch applied and its save made.
  await sleep(1500);
}

async function settled_heap(): Promise<number> {
  collect!();
  await sleep(20);
  collect!();
  return process.memoryUsage().heapUsed;
}

interface Kinds { [kind: string]: number }

// The snapshot's self sizes by kind: the lines' strings told apart by what they hold.
function sizes_by_kind(path: string): Kinds {
  const snapshot = JSON.parse(readFileSync(path, "utf8"));
  const fields: string[] = snapshot.snapshot.meta.node_fields;
  const types: string[] = snapshot.snapshot.meta.node_types[0];
  const nodes: number[] = snapshot.nodes;
  const names: string[] = snapshot.strings;
  const [type_at, name_at, size_at] = [fields.indexOf("type"), fields.indexOf("name"), fields.indexOf("self_size")];
  const kinds: Kinds = {};
  for (let at = 0; at < nodes.length; at += fields.length) {
    const type = types[nodes[at + type_at]];
    const name = names[nodes[at + name_at]];
    let kind = type;
    if (type === "string") {
      kind = name.startsWith("line ") ? "strings: the lines' text" : /^[0-9a-f-]{36}$/.test(name) ? "strings: event ids"
        : /^\d{4}-\d\d-\d\dT/.test(name) ? "strings: timestamps" : "strings: others";
    } else if (type === "concatenated string") kind = "the reply's text grown by appending";
    else if (type === "object") kind = name === "Object" ? "plain records (events, outputs, messages)" : "other objects";
    else if (type === "array") kind = "arrays (lists, maps, sets)";
    kinds[kind] = (kinds[kind] ?? 0) + nodes[at + size_at];
  }
  return kinds;
}

function snapshot_kinds(): Kinds {
  const path = join(tmpdir(), `kept-per-line-${process.pid}.heapsnapshot`);
  writeHeapSnapshot(path);
  try {
    return sizes_by_kind(path);
  } finally {
    rmSync(path);
  }
}

interface ProfileNode {
  readonly callFrame: { readonly functionName: string; readonly url: string; readonly lineNumber: number };
  readonly selfSize: number;
  readonly children: readonly ProfileNode[];
}

// A first stretch warms the engine and the caches up; the lines after it are measured.
const WARM = Math.min(2000, Math.floor(LINES / 10));
await stream(0, WARM);
const heap_before = await settled_heap();
const kinds_before = snapshot_kinds();
const json_before = event_json;
await stream(WARM, LINES);
const measured = LINES - WARM;
const kept = await settled_heap() - heap_before;
const kinds_after = snapshot_kinds();
const json_measured = event_json - json_before;

// Allocations are sampled over a stretch of lines of their own: the sampling
// keeps what it sampled, which the figures of what lines keep must not see.
const SAMPLED = Math.min(2000, measured);
let profile: { head: ProfileNode } | null = null;
if (allocations) {
  const session = new Session();
  session.connect();
  await session.post("HeapProfiler.enable");
  await session.post("HeapProfiler.startSampling", { samplingInterval: 512, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  await stream(LINES, LINES + SAMPLED);
  profile = ((await session.post("HeapProfiler.stopSampling")) as { profile: { head: ProfileNode } }).profile;
}

const per_line = (bytes: number, lines = measured) => `${(bytes / lines).toFixed(0)} B`;
console.log(`${measured.toLocaleString("en")} lines of a command-line agent after ${WARM.toLocaleString("en")}, ${PER_DELIVERY} to a delivery; ` +
  `their events' JSON ${per_line(json_measured)} a line; saves made ${(saved_json / 1048576).toFixed(1)} MiB of JSON in all`);
console.log(`kept after a collection: ${per_line(kept)} a line (${(kept / 1048576).toFixed(1)} MiB), ${(kept / json_measured).toFixed(2)}x the events' JSON`);
for (const [kind, size] of Object.entries(kinds_after).map(([kind, size]) => [kind, size - (kinds_before[kind] ?? 0)] as const)
  .filter(([, size]) => Math.abs(size) >= measured * 4).sort((a, b) => b[1] - a[1])) {
  console.log(`  ${per_line(size).padStart(7)} ${kind}`);
}
if (profile !== null) {
  // Self sizes by function, the benchmark's own lines (making and parsing the events) apart.
  const by_function = new Map<string, number>();
  let total = 0;
  // A built-in function (no script of its own) counts for the function that called it.
  const walk = (node: ProfileNode, caller: string) => {
    const { functionName, url, lineNumber } = node.callFrame;
    const where = url === "" ? `${caller}${functionName === "" || caller.endsWith(")") ? "" : ` (${functionName})`}`
      : url.includes("/bench/") || url.startsWith("node:") ? "(the benchmark's deliveries)"
        : `${functionName || "(anonymous)"} ${url.split("/").slice(-2).join("/")}:${lineNumber + 1}`;
    if (node.selfSize > 0) {
      by_function.set(where, (by_function.get(where) ?? 0) + node.selfSize);
      total += node.selfSize;
    }
    for (const child of node.children) walk(child, where);
  };
  walk(profile.head, "(the engine)");
  console.log(`allocated over ${SAMPLED.toLocaleString("en")} more lines, collected or not: ${per_line(total, SAMPLED)} a line; by function:`);
  for (const [where, size] of [...by_function].sort((a, b) => b[1] - a[1]).slice(0, 20)) console.log(`  ${per_line(size, SAMPLED).padStart(7)} ${where}`);
}
store.dispose();
process.exit(0);
