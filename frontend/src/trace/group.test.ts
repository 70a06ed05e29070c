// @vitest-environment node
import { describe, expect, it } from "vitest";
import { apply_runtime_event } from "../events";
import { golden_recordings, starting_workspace } from "../test-support/golden_recordings";
import { cut_utf8, line_events, run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import { deep_freeze, type MemberRunStatus, type RuntimeAdapter, type RuntimeEvent, type TaskRecord } from "../state";
import { trace_items_for_run } from "./cache";
import { group_trace_items, LiveTraceGrouping } from "./group";
import { is_call_item, is_reasoning_item, is_reply_item, type CallItem, type TraceItem } from "../output/trace_types";

function task_of(events: readonly RuntimeEvent[], adapter: RuntimeAdapter, status: MemberRunStatus = "running"): TaskRecord {
  return deep_freeze(task_record("t", [task_run("r", [run_member("m", adapter, status)])], { events }));
}

function only_call(items: readonly TraceItem[]): CallItem {
  const calls = items.filter(is_call_item);
  expect(calls).toHaveLength(1);
  return calls[0];
}

const claude_stream = (event: object) => ({ type: "stream_event", event });

describe("group_trace_items: Claude Code", () => {
  it("makes fifty text deltas and the final assistant record one completed reply", () => {
    const deltas = Array.from({ length: 50 }, (_, index) =>
      claude_stream({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: `w${index} ` } }));
    const events = line_events([
      claude_stream({ type: "message_start", message: { id: "msg1" } }),
      claude_stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }),
      ...deltas,
      claude_stream({ type: "content_block_stop", index: 0 }),
      { type: "assistant", message: { id: "msg1", content: [{ type: "text", text: "The final reply." }] } },
      claude_stream({ type: "message_delta", delta: { stop_reason: "end_turn" } }),
      claude_stream({ type: "message_stop" }),
    ]);
    const items = group_trace_items(task_of(events, "claude"));
    expect(items).toHaveLength(1);
    const [reply] = items;
    if (!is_reply_item(reply)) throw new Error("not a reply");
    expect(reply.message).toMatchObject({ text: "The final reply.", status: "completed" });
    expect(reply).toMatchObject({ phase: "Completed", severity: "success", summary: "The final reply." });
    expect(reply.message.records).toHaveLength(events.length);
    expect(reply.sourceIds).toEqual(events.map((event) => event.id));
  });

  it("shows cut-off tool arguments as raw text with a note, and parsed ones as the input", () => {
    const start = claude_stream({ type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "u1", name: "Bash", input: {} } });
    const delta = (partial_json: string) => claude_stream({ type: "content_block_delta", index: 1, delta: { type: "input_json_delta", partial_json } });
    const cut = only_call(group_trace_items(task_of(line_events([start, delta('{"command":"l')]), "claude")));
    expect(cut.call).toMatchObject({
      id: "u1", status: "running", input: '{"command":"l',
      inputNote: "Tool arguments are incomplete; showing the raw text received so far.",
    });
    const whole = only_call(group_trace_items(task_of(line_events([start, delta('{"command":"l'), delta('s"}')]), "claude")));
    expect(whole.call.input).toEqual({ command: "ls" });
    expect(whole.call.inputNote).toBeUndefined();
    expect(whole).toMatchObject({ category: "command", title: "Run command", summary: "ls" });
  });

  it("ends a call with its tool result and keeps sub-agent streams apart", () => {
    const events = line_events([
      { type: "assistant", message: { id: "a", content: [{ type: "tool_use", id: "u1", name: "Task", input: { prompt: "go" } }] } },
      { type: "assistant", parent_tool_use_id: "u1", message: { id: "b", content: [{ type: "text", text: "inner" }] } },
      { type: "user", message: { content: [{ type: "tool_result", tool_use_id: "u1", content: "done" }] } },
    ]);
    const items = group_trace_items(task_of(events, "claude"));
    expect(items.map((item) => item.title)).toEqual(["Call tool", "Generating response"]);
    expect(only_call(items).call).toMatchObject({ status: "completed", output: "done", input: { prompt: "go" } });
    expect(only_call(items).call.endedAt).toBe(events[2].timestamp);
  });

  it("shows a message start and stop that made no item", () => {
    const items = group_trace_items(task_of(line_events([
      claude_stream({ type: "message_start", message: { id: "m" } }), claude_stream({ type: "message_stop" }),
    ]), "claude"));
    expect(items.map((item) => item.eventType)).toEqual(["stream_event / message_start", "stream_event / message_stop"]);
  });
});

describe("group_trace_items: Codex", () => {
  const command_started = {
    type: "codex.app_server.item", eventType: "item.started", threadId: "th", turnId: "tu",
    item: { type: "commandExecution", id: "c1", command: "make", cwd: "/w" },
  };

  it.each([
    ["stopped", [runtime_event("stopped")], "stopped" as const,
      { status: "stopped", outputNote: "Run stopped before a final tool result was received." }, true],
    ["interrupted by a reload without a live turn", [], "interrupted" as const,
      { status: "incomplete", outputNote: "This run ended before the final tool result was received." }, false],
    ["failed", [runtime_event("failed")], "failed" as const,
      { status: "incomplete", outputNote: "This run failed before the final tool result was received." }, false],
  ])("settles a command without its completion when the member is %s", (_name, tail, status, expected, ends) => {
    const events = [...line_events([command_started]), ...tail];
    const call = only_call(group_trace_items(task_of(events, "codex", status))).call;
    expect(call).toMatchObject({ ...expected, input: { command: "make", cwd: "/w" }, startedAt: events[0].timestamp });
    expect(call.endedAt).toBe(ends ? tail[0].timestamp : undefined);
  });

  it("notes a completed web search that gave no result text", () => {
    const events = line_events([
      { type: "item.started", item: { type: "web_search", id: "s1", query: "q" } },
      { type: "item.completed", item: { type: "web_search", id: "s1", query: "q" } },
    ]);
    const call = only_call(group_trace_items(task_of(events, "codex", "completed"))).call;
    expect(call).toMatchObject({
      status: "completed", input: { query: "q" },
      outputNote: "The runtime reported that search finished but did not provide result text.",
    });
  });

  it("gathers message deltas and the item into one reply, and summary parts into one reasoning", () => {
    const params = { threadId: "th", turnId: "tu", itemId: "i1" };
    const events = line_events([
      { method: "item/agentMessage/delta", params: { ...params, delta: "Hel" } },
      { method: "item/agentMessage/delta", params: { ...params, delta: "lo" } },
      { method: "item/reasoning/summaryPartAdded", params: { ...params, itemId: "r1", summaryIndex: 1 } },
      { method: "item/reasoning/summaryTextDelta", params: { ...params, itemId: "r1", summaryIndex: 1, delta: "second" } },
      { method: "item/reasoning/summaryTextDelta", params: { ...params, itemId: "r1", summaryIndex: 0, delta: "first" } },
      { type: "item.completed", threadId: "th", turnId: "tu", item: { id: "i1", type: "agent_message", text: "Hello." } },
      { type: "codex.app_server.turn_completed", threadId: "th", turnId: "tu", status: "completed", error: null },
    ]);
    const items = group_trace_items(task_of(events, "codex"));
    const reply = items.find(is_reply_item);
    const reasoning = items.find(is_reasoning_item);
    expect(reply?.message).toMatchObject({ text: "Hello.", status: "completed" });
    expect(reply?.sourceIds).toEqual([events[0].id, events[1].id, events[5].id]);
    expect(reasoning?.reasoning).toMatchObject({ text: "first\n\nsecond", status: "completed" });
    expect(reasoning?.title).toBe("Reasoning summary");
    expect(items.at(-1)?.eventType).toBe("codex.app_server.turn_completed");
  });

  it("ends a turn's open calls and replies when the turn fails", () => {
    const events = line_events([
      command_started,
      { method: "item/agentMessage/delta", params: { threadId: "th", turnId: "tu", itemId: "i1", delta: "par" } },
      { type: "codex.app_server.turn_completed", threadId: "th", turnId: "tu", status: "failed", error: { message: "quota" } },
    ]);
    const items = group_trace_items(task_of(events, "codex"));
    expect(only_call(items).call).toMatchObject({ status: "incomplete", outputNote: "This run failed before the final tool result was received." });
    expect(items.find(is_reply_item)?.message.status).toBe("incomplete");
  });
});

describe("group_trace_items: Kimi and Pi", () => {
  it("runs Kimi chunks into one reply until the prompt completes, and folds tool calls by id", () => {
    const chunk = (text: string) => ({ type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } } });
    const tool = (update: object) => ({ type: "kimi.acp.update", update: { toolCallId: "k1", ...update } });
    const events = line_events([
      chunk("Let me "), chunk("look."),
      tool({ sessionUpdate: "tool_call", kind: "execute", title: "ls", status: "pending", rawInput: { command: "ls" } }),
      tool({ sessionUpdate: "tool_call_update", status: "completed", rawOutput: "a b" }),
      chunk("Done."),
      { type: "kimi.prompt_completed", stopReason: "end_turn" },
    ]);
    const items = group_trace_items(task_of(events, "kimi"));
    expect(items.map((item) => item.title)).toEqual(["Generating response", "Kimi tool call", "Generating response", "Kimi run result"]);
    const replies = items.filter(is_reply_item).map((item) => [item.message.text, item.message.status]);
    expect(replies).toEqual([["Let me look.", "received"], ["Done.", "completed"]]);
    expect(only_call(items)).toMatchObject({ category: "command", summary: "ls" });
    expect(only_call(items).call).toMatchObject({ status: "completed", input: { command: "ls" }, output: "a b" });
  });

  it("gathers a Pi message's deltas per content index and settles them at its end", () => {
    const message = { role: "assistant" };
    const update = (type: string, contentIndex: number, delta: string) =>
      ({ type: "message_update", message, assistantMessageEvent: { type, contentIndex, delta } });
    const events = line_events([
      { type: "message_start", message },
      update("thinking_delta", 0, "hm"), update("text_delta", 1, "Hi"), update("text_delta", 1, " there"),
      { type: "message_end", message: { ...message, stopReason: "stop", content: [{ type: "thinking", thinking: "hmm" }, { type: "text", text: "Hi there!" }] } },
      { type: "tool_execution_start", toolCallId: "p1", toolName: "bash", args: { command: "ls" } },
      { type: "tool_execution_end", toolCallId: "p1", toolName: "bash", args: { command: "ls" }, result: "x", isError: false },
    ]);
    const items = group_trace_items(task_of(events, "pi"));
    expect(items.map((item) => [item.id, item.title, item.phase])).toEqual([
      [`trace:${events[1].id}:0:pi:0`, "Reasoning", "Completed"],
      [`trace:${events[2].id}:0:pi:1`, "Agent response", "Completed"],
      [`trace:${events[5].id}:0`, "Run command", "Completed"],
    ]);
    expect(items.find(is_reply_item)?.message.records.map((record) => record.id)).toEqual(
      [events[0], events[2], events[3], events[4]].map((event) => `trace:${event.id}:0`));
    expect(only_call(items).call).toMatchObject({ status: "completed", output: "x", input: { command: "ls" } });
  });

  it("keeps a failed Pi message end as its own entry and leaves the reply incomplete", () => {
    const message = { role: "assistant" };
    const events = line_events([
      { type: "message_start", message },
      { type: "message_update", message, assistantMessageEvent: { type: "text_delta", contentIndex: 0, delta: "Hal" } },
      { type: "message_end", message: { ...message, stopReason: "error", errorMessage: "429", content: [{ type: "text", text: "Hal" }] } },
    ]);
    const items = group_trace_items(task_of(events, "pi"));
    expect(items.map((item) => item.title)).toEqual(["Agent response", "Pi request failed"]);
    expect(items.find(is_reply_item)?.message.status).toBe("incomplete");
  });
});

describe("trace_items_for_run", () => {
  it("returns the same array until the events, the members or the language change", () => {
    const task = task_of(line_events([{ type: "thread.started", thread_id: "th" }]), "codex");
    const items = trace_items_for_run(task);
    expect(trace_items_for_run(task)).toBe(items);
    const run_items = trace_items_for_run(task, task.runs[0]);
    expect(trace_items_for_run(task, task.runs[0])).toBe(run_items);
    expect(trace_items_for_run({ ...task, events: [...task.events] })).not.toBe(items);
    const stopped = { ...task, runs: [task_run("r", [run_member("m", "codex", "stopped")])] };
    expect(trace_items_for_run(stopped)).not.toBe(items);
    expect(trace_items_for_run(stopped, undefined, "zh")[0].title).toBe("创建会话");
  });

  // Each recorded run streamed into a task after itself again, as a second
  // run, and with the two runs' events interleaved: after every event the
  // items are those of grouping each run's events from scratch, or the
  // task's when the runs interleave.
  function from_scratch(task: TaskRecord): TraceItem[] {
    const order = [...new Set(task.events.map((event) => event.runId))];
    const contiguous = order.every((id) => {
      const ids = task.events.map((event) => event.runId);
      return ids.slice(ids.indexOf(id), ids.lastIndexOf(id) + 1).every((each) => each === id);
    });
    if (!contiguous) return group_trace_items(task);
    return order.flatMap((id) => group_trace_items({
      ...task, runs: task.runs.filter((run) => run.id === id), events: task.events.filter((event) => event.runId === id),
    }));
  }
  const streams = golden_recordings.flatMap(({ name, adapter, events }) => {
    const again = events.map((event) => ({ ...event, id: `${event.id}-again`, runId: `${event.runId}-again` }));
    return [
      { name: `${name} then again`, adapter, events: [...events, ...again] },
      { name: `${name} interleaved with itself`, adapter, events: events.flatMap((event, index) => [event, again[index]]) },
    ];
  });
  it.each(streams)("follows $name event by event as grouping from scratch does", ({ adapter, events }) => {
    let snapshot = starting_workspace(events, adapter as RuntimeAdapter);
    for (const event of events) {
      snapshot = apply_runtime_event(snapshot, event);
      const task = snapshot.tasks[0];
      expect(trace_items_for_run(task)).toEqual(from_scratch(task));
    }
  });

  // Views paced apart read a streaming run's records a tick apart: a look at
  // an older record gives its own items and leaves the newer grouping going,
  // whose unchanged items stay the very objects they were.
  it("serves an older record of a streaming run without grouping the run afresh for the newer ones", () => {
    const claude = golden_recordings.find(({ name }) => name === "claude-fake")!;
    let snapshot = starting_workspace(claude.events, "claude");
    const records = claude.events.map((event) => (snapshot = apply_runtime_event(snapshot, event)).tasks[0]);
    const streaming = records.filter((task) => task.runs.at(-1)!.members.every((member) => member.status === "running"));
    const [older, newer, newest] = streaming.slice(-3);
    const first_newer = trace_items_for_run(newer);
    expect(trace_items_for_run(older)).toEqual(from_scratch(older));
    expect(trace_items_for_run(newer)).toBe(first_newer);
    const items = trace_items_for_run(newest);
    expect(items).toEqual(from_scratch(newest));
    const run_id = newest.runs.at(-1)!.id;
    expect(items.find((item) => item.runId === run_id)).toBe(first_newer.find((item) => item.runId === run_id));
  });

  it("gives call notes in Chinese", () => {
    const task = task_of(line_events([{ type: "item.started", item: { type: "command_execution", id: "c" } }]), "codex", "interrupted");
    const call = only_call(trace_items_for_run(task, undefined, "zh")).call;
    expect(call.outputNote).toBe("此运行在收到最终工具结果前已结束。");
    expect(call.inputNote).toBe("运行时未提供此工具的输入。");
  });
});

describe("LiveTraceGrouping", () => {
  // Each adapter's recorded run with its member still running (as it streams)
  // and with the statuses it ended with; one with every line cut in two
  // events; a plain command-line agent's output.
  const recorded = golden_recordings.flatMap(({ name, adapter, events }) => {
    const start = starting_workspace(events, adapter as RuntimeAdapter);
    const ended = events.reduce(apply_runtime_event, start).tasks[0];
    return [
      { name: `${name} while running`, task: start.tasks[0], events },
      { name: `${name} once ended`, task: { ...ended, events: [] }, events },
    ];
  });
  const claude = golden_recordings.find(({ name }) => name === "claude-fake")!;
  const cut = claude.events.flatMap((event) => cut_utf8(event.text, [Math.ceil(event.text.length / 2)])
    .map((text, piece) => ({ ...event, id: `${event.id}-${piece}`, text })));
  const generic = ["one\n", "two\n"].map((text) => runtime_event("stdout", text));
  const cases = [
    ...recorded,
    { name: "claude-fake cut in pieces", task: starting_workspace(claude.events, "claude").tasks[0], events: cut },
    { name: "a command-line agent", task: task_of([], "generic"), events: [...generic, runtime_event("completed")] },
  ];

  it.each(cases)("groups $name event by event as it groups the events so far at once", ({ task, events }) => {
    const live = new LiveTraceGrouping(task);
    const shown: { items: readonly TraceItem[]; text: string }[] = [];
    events.forEach((event, index) => {
      live.add(event);
      const items = live.items();
      if (items === null) return;
      expect(items).toEqual(group_trace_items({ ...task, events: events.slice(0, index + 1) }));
      shown.push({ items, text: JSON.stringify(items) });
    });
    expect(shown.length).toBeGreaterThan(0);
    // What was shown stays as it was while the walk went on.
    for (const { items, text } of shown) expect(JSON.stringify(items)).toBe(text);
  });

  it("waits for a cut line's end, and the run's items follow each event in either language", () => {
    const live = new LiveTraceGrouping(task_of([], "claude"));
    const [head, tail] = cut_utf8(JSON.stringify({ type: "assistant", message: { content: [{ type: "text", text: "Hi" }] } }) + "\n", [20, 1000]);
    live.add(runtime_event("stdout", head));
    expect(live.items()).toBeNull();
    live.add(runtime_event("stdout", tail));
    expect(live.items()).toHaveLength(1);

    let snapshot = starting_workspace(claude.events, "claude");
    for (const event of claude.events) {
      snapshot = apply_runtime_event(snapshot, event);
      const task = snapshot.tasks[0];
      for (const language of ["en", "zh"] as const) {
        const fresh = { ...task, events: [...task.events], runs: task.runs.map((run) => ({ ...run })) };
        expect(trace_items_for_run(task, undefined, language)).toEqual(trace_items_for_run(fresh, undefined, language));
      }
    }
  });
});
