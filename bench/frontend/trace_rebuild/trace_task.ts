// A generated task for the trace benchmark: runs with one member of each
// long-lived adapter, whose turns hold replies streamed in deltas, reasoning,
// tool calls with large outputs and the adapters' own lines, every line cut
// into events of at most 4,096 bytes as the adapters cut them.

import type {
  MemberRunStatus, RunMember, RuntimeAdapter, RuntimeEvent, TaskRecord, TaskRun,
} from "../../../frontend/src/state";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export interface GeneratedTask {
  readonly task: TaskRecord;
  // Every line whole, for the baseline of one parse per line.
  readonly lines: readonly string[];
  readonly text_bytes: number;
}

// A small deterministic generator, so every run measures the same task.
function random_source(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// Mostly ASCII, as code and tool output are; one turn in ten speaks Chinese.
const WORDS = [
  "the", "trace", "member", "turn", "output", "reply", "function", "const", "return", "value", "list", "index",
  "file", "path", "{", "}", "=>", "if", "else", "await", "result", "error", "line", "\"quoted\"", "C:\\dir",
];
const WORDS_ZH = ["你好", "数据", "文件", "结果", "运行", "输出", "grüße", "错误"];

function cut_line(line: string): string[] {
  const bytes = encoder.encode(line);
  const chunks: string[] = [];
  for (let start = 0; start < bytes.length;) {
    let end = Math.min(bytes.length, start + 4096);
    while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end -= 1;
    chunks.push(decoder.decode(bytes.subarray(start, end)));
    start = end;
  }
  return chunks;
}

function member_of(id: string, adapter: RuntimeAdapter, status: MemberRunStatus): RunMember {
  return {
    id, name: id, role: "Execution", runtimeId: adapter, modelId: "", model: "", status,
    runtime: { id: adapter, name: adapter, executable: adapter, adapter, enabled: true, args: [], defaultModel: "" },
  };
}

class TaskWriter {
  readonly events: RuntimeEvent[] = [];
  readonly lines: string[] = [];
  text_bytes = 0;
  private readonly random = random_source(7);
  private clock = Date.UTC(2026, 0, 1);

  chinese = false;

  words(count: number): string {
    const words = this.chinese ? WORDS_ZH : WORDS;
    const parts: string[] = [];
    for (let index = 0; index < count; index += 1) parts.push(words[Math.floor(this.random() * words.length)]);
    return parts.join(" ");
  }

  pick(limit: number): number {
    return Math.floor(this.random() * limit);
  }

  private push(run: string, member: string, kind: RuntimeEvent["kind"], text: string): void {
    this.clock += 7;
    this.events.push({
      id: `ev-${this.events.length}`, taskId: "bench", runId: run, memberId: member,
      timestamp: new Date(this.clock).toISOString(), kind, text,
    });
    this.text_bytes += encoder.encode(text).length;
  }

  line(run: string, member: string, record: unknown): void {
    const line = JSON.stringify(record);
    this.lines.push(line);
    for (const chunk of cut_line(`${line}\n`)) this.push(run, member, "stdout", chunk);
  }

  lifecycle(run: string, member: string, kind: "started" | "completed"): void {
    this.push(run, member, kind, "");
  }
}

function claude_turn(w: TaskWriter, run: string, member: string, turn: number): void {
  const id = `msg-${run}-${turn}`;
  const stream = (event: object) => w.line(run, member, { type: "stream_event", event, parent_tool_use_id: null });
  stream({ type: "message_start", message: { id, role: "assistant" } });
  stream({ type: "content_block_start", index: 0, content_block: { type: "thinking", thinking: "" } });
  for (let index = 0; index < 10; index += 1) {
    stream({ type: "content_block_delta", index: 0, delta: { type: "thinking_delta", thinking: w.words(25) } });
  }
  stream({ type: "content_block_stop", index: 0 });
  stream({ type: "content_block_start", index: 1, content_block: { type: "text", text: "" } });
  const deltas: string[] = [];
  for (let index = 0; index < 40; index += 1) {
    const text = w.words(20);
    deltas.push(text);
    stream({ type: "content_block_delta", index: 1, delta: { type: "text_delta", text } });
  }
  stream({ type: "content_block_stop", index: 1 });
  const tool = `tool-${run}-${turn}`;
  stream({ type: "content_block_start", index: 2, content_block: { type: "tool_use", id: tool, name: "Bash", input: {} } });
  const input = JSON.stringify({ command: `grep -rn ${w.words(3)} src`, description: w.words(8) });
  for (let start = 0; start < input.length; start += 40) {
    stream({ type: "content_block_delta", index: 2, delta: { type: "input_json_delta", partial_json: input.slice(start, start + 40) } });
  }
  stream({ type: "content_block_stop", index: 2 });
  w.line(run, member, {
    type: "assistant", message: {
      id, role: "assistant", content: [
        { type: "thinking", thinking: w.words(250) }, { type: "text", text: deltas.join("") },
        { type: "tool_use", id: tool, name: "Bash", input: JSON.parse(input) as object },
      ],
    },
  });
  stream({ type: "message_delta", delta: { stop_reason: "tool_use" } });
  stream({ type: "message_stop" });
  w.line(run, member, {
    type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: tool, content: w.words(1000 + w.pick(1400)) }] },
  });
}

function codex_turn(w: TaskWriter, run: string, member: string, turn: number): void {
  const ids = { threadId: `thread-${run}`, turnId: `turn-${run}-${turn}` };
  w.line(run, member, { method: "turn/started", params: { ...ids, turn: { id: ids.turnId, status: "inProgress", items: [] } } });
  for (let index = 0; index < 12; index += 1) {
    w.line(run, member, { method: "item/reasoning/summaryTextDelta", params: { ...ids, itemId: `r-${turn}`, summaryIndex: 0, delta: w.words(15) } });
  }
  const command = { id: `c-${turn}`, type: "commandExecution", command: `cargo test ${w.words(2)}`, cwd: "/work" };
  w.line(run, member, { type: "codex.app_server.item", eventType: "item.started", ...ids, item: command });
  w.line(run, member, {
    type: "codex.app_server.item", eventType: "item.completed", ...ids,
    item: { ...command, aggregatedOutput: w.words(900 + w.pick(1600)), exitCode: 0, status: "completed" },
  });
  const parts: string[] = [];
  for (let index = 0; index < 40; index += 1) {
    const delta = w.words(20);
    parts.push(delta);
    w.line(run, member, { method: "item/agentMessage/delta", params: { ...ids, itemId: `m-${turn}`, delta } });
  }
  w.line(run, member, { type: "item.completed", ...ids, item: { id: `m-${turn}`, type: "agent_message", text: parts.join("") } });
  w.line(run, member, { type: "codex.app_server.turn_completed", ...ids, status: "completed", error: null });
}

function kimi_turn(w: TaskWriter, run: string, member: string, turn: number): void {
  for (let index = 0; index < 40; index += 1) {
    w.line(run, member, { type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: w.words(20) } } });
  }
  const call = `k-${run}-${turn}`;
  w.line(run, member, { type: "kimi.acp.update", update: { sessionUpdate: "tool_call", toolCallId: call, kind: "read", title: "Read file", status: "pending", rawInput: { path: "/work/src/main.rs" } } });
  w.line(run, member, { type: "kimi.acp.update", update: { sessionUpdate: "tool_call_update", toolCallId: call, status: "completed", rawOutput: w.words(900 + w.pick(1600)) } });
  for (let index = 0; index < 10; index += 1) {
    w.line(run, member, { type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: w.words(20) } } });
  }
  w.line(run, member, { type: "kimi.prompt_completed", stopReason: "end_turn" });
}

function pi_turn(w: TaskWriter, run: string, member: string, turn: number): void {
  const message = { role: "assistant" };
  w.line(run, member, { type: "agent_start" });
  w.line(run, member, { type: "message_start", message });
  let text = "";
  for (let index = 0; index < 40; index += 1) {
    const delta = w.words(20);
    text += delta;
    w.line(run, member, { type: "message_update", message, assistantMessageEvent: { type: "text_delta", contentIndex: 0, delta } });
  }
  w.line(run, member, { type: "message_end", message: { ...message, stopReason: "toolUse", content: [{ type: "text", text }] } });
  const call = `p-${run}-${turn}`;
  const args = { command: `ls ${w.words(2)}` };
  w.line(run, member, { type: "tool_execution_start", toolCallId: call, toolName: "bash", args });
  w.line(run, member, { type: "tool_execution_end", toolCallId: call, toolName: "bash", args, result: { content: [{ type: "text", text: w.words(900 + w.pick(1600)) }] }, isError: false });
  w.line(run, member, { type: "agent_end" });
}

const TURNS: Readonly<Record<string, (w: TaskWriter, run: string, member: string, turn: number) => void>> = {
  claude: claude_turn, codex: codex_turn, kimi: kimi_turn, pi: pi_turn,
};
const ADAPTERS = ["claude", "codex", "kimi", "pi"] as const;

// A task of about `event_count` events; the last run's members still run.
export function generate_trace_task(event_count = 100_000, run_count = 10): GeneratedTask {
  const w = new TaskWriter();
  const runs: TaskRun[] = [];
  const per_run = event_count / run_count;
  for (let run_index = 0; run_index < run_count; run_index += 1) {
    const run = `run-${run_index}`;
    const last = run_index === run_count - 1;
    const start = w.events.length;
    for (const adapter of ADAPTERS) w.lifecycle(run, adapter, "started");
    for (let turn = 0; w.events.length - start < per_run; turn += 1) {
      w.chinese = turn % 10 === 9;
      for (const adapter of ADAPTERS) TURNS[adapter](w, run, adapter, turn);
    }
    if (!last) for (const adapter of ADAPTERS) w.lifecycle(run, adapter, "completed");
    runs.push({
      id: run, createdAt: "2026-01-01T00:00:00.000Z", directory: "/work", workingDirectories: ["/work"], prompt: "bench",
      members: ADAPTERS.map((adapter) => member_of(adapter, adapter, last ? "running" : "completed")),
    });
  }
  const task: TaskRecord = {
    id: "bench", title: "bench", directory: "/work", workingDirectories: ["/work"], mode: "team", members: [],
    createdAt: "2026-01-01T00:00:00.000Z", messages: [], runs, events: w.events,
  };
  return { task, lines: w.lines, text_bytes: w.text_bytes };
}

// One line of about 4 MiB (code-like text with braces inside its string) cut
// into 1,024 events, for a member still running.
export function generate_long_line_task(): { readonly task: TaskRecord; readonly line: string } {
  const w = new TaskWriter();
  const prefix = '{"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t","content":"';
  const suffix = '"}]}}';
  const body_bytes = 4096 * 1024 - prefix.length - suffix.length - 1;
  let body = "";
  while (body.length < body_bytes) body += `fn step_${body.length}() { let value = call(${w.pick(1000)}); } `;
  const line = prefix + body.slice(0, body_bytes) + suffix;
  w.line("run-long", "claude", JSON.parse(line));
  const task: TaskRecord = {
    id: "bench-long", title: "bench", directory: "/work", workingDirectories: ["/work"], mode: "solo", members: [],
    createdAt: "2026-01-01T00:00:00.000Z", messages: [], events: w.events,
    runs: [{
      id: "run-long", createdAt: "2026-01-01T00:00:00.000Z", directory: "/work", workingDirectories: ["/work"],
      prompt: "bench", members: [member_of("claude", "claude", "running")],
    }],
  };
  return { task, line };
}
