// A task's artifacts while its run streams: collect_task_artifacts on a task of
// 500 replies (each with a document, a file link and a web link) and 500 file
// changes by tools, after one new event (the replies' parsed links and
// documents kept per message, the trace grouped again), against a collection
// from scratch (every message and the event list new).
//
// Run: cd frontend && npm run bench -- artifacts
import { bench, describe } from "vitest";
import { collect_task_artifacts } from "../../../frontend/src/artifacts";
import type { ChatMessage, RuntimeEvent, TaskRecord } from "../../../frontend/src/state";

const MESSAGES = 500;
const ITERATIONS = 20;
const time = (index: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, 0, index * 10)).toISOString();

function reply(index: number): ChatMessage {
  const text = [
    `Step ${index}: wrote [notes ${index}](docs/notes-${index}.md) and read https://example.com/page-${index}.`,
    "",
    `\`\`\`html filename=report-${index}.html`,
    `<h1>Report ${index}</h1>`,
    "```",
  ].join("\n");
  return { id: `a${index}`, role: "assistant", text, createdAt: time(index), runId: "r", memberId: "m" };
}

function tool_events(index: number): RuntimeEvent[] {
  const line = (record: object) => `${JSON.stringify(record)}\n`;
  const id = `tu${index}`;
  return [
    line({ type: "assistant", message: { id: `m${index}`, content: [{ type: "tool_use", id, name: "Write", input: { file_path: `/w/src/file-${index}.ts` } }] } }),
    line({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: id, content: "written" }] } }),
  ].map((text, part) => ({ id: `e${index}-${part}`, taskId: "t", runId: "r", memberId: "m", timestamp: time(index), kind: "stdout", text }));
}

function task(): TaskRecord {
  return {
    id: "t", title: "t", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [], createdAt: time(0),
    messages: Array.from({ length: MESSAGES }, (_, index) => reply(index)),
    runs: [{
      id: "r", createdAt: time(0), directory: "/w", workingDirectories: ["/w"], prompt: "p",
      members: [{
        id: "m", name: "m", role: "Execution", runtimeId: "claude", modelId: "", model: "", status: "running",
        runtime: { id: "claude", name: "claude", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" },
      }],
    }],
    events: Array.from({ length: MESSAGES }, (_, index) => tool_events(index)).flat(),
  };
}

const base = task();
collect_task_artifacts(base);
const grown = Array.from({ length: ITERATIONS * 4 }, (_, index) => ({
  ...base, events: [...base.events, { ...base.events.at(0)!, id: `new-${index}`, text: "plain output\n" }],
}));
const fresh = Array.from({ length: ITERATIONS * 4 }, () => structuredClone(base));
let next_grown = 0;
let next_fresh = 0;
const options = { iterations: ITERATIONS, time: 0, warmupIterations: 1 };

describe(`collect_task_artifacts on ${MESSAGES} replies and ${MESSAGES} tool changes`, () => {
  bench("after one new event", () => {
    collect_task_artifacts(grown[next_grown++ % grown.length]!);
  }, options);
  bench("from scratch (baseline)", () => {
    collect_task_artifacts(fresh[next_fresh++ % fresh.length]!);
  }, options);
});
