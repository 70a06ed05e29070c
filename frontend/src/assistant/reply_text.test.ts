// @vitest-environment node
import { describe, expect, it } from "vitest";
import { line_events, run_member, task_record, task_run } from "../test-support/event_fixtures";
import type { ChatMessage, RuntimeAdapter } from "../state";
import { strip_assistant_block } from "./reply_block";
import { assistant_run_reply, final_reply_text, finished_reply } from "./reply_text";

const message = (text: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: `m-${text}`, role: "assistant", text, createdAt: "2026-01-01T00:00:00.000Z", runId: "r", memberId: "m", ...extra,
});

describe("the readable part of a reply", () => {
  it.each([
    ["the text before the block", "Here it is.\n```veltrane\n{}\n```", "Here it is."],
    ["a block opener with blanks and CRLF", "Here.\r\n```veltrane \t\r\n{}", "Here."],
    ["a whole reply without block", "  Just a question?  ", "Just a question?"],
    ["an opener at the very end", "Here.\n```veltrane", "Here."],
    ["an opener still arriving", "Here.\n```velt", "Here."],
    ["three backticks arriving", "Here.\n```", "Here."],
    ["an arriving opener with its carriage return", "Here.\n```v\r", "Here."],
    ["a line that only looks like an opener", "Here.\n```veltranes\nmore", "Here.\n```veltranes\nmore"],
    ["an arriving opener inside another fenced block", "Code:\n```js\nx\n```v", "Code:\n```js\nx\n```v"],
    ["an arriving opener after a closed fenced block", "Code:\n```js\nx\n```\n```vel", "Code:\n```js\nx\n```"],
    ["an opener after text on its line", "Here ```veltrane\n{}", "Here ```veltrane\n{}"],
  ])("keeps %s", (_, text, expected) => {
    expect(strip_assistant_block(text)).toBe(expected);
  });
});

describe("a run's reply", () => {
  const on = (adapter: RuntimeAdapter, lines: unknown[], messages: ChatMessage[] = [message("From the conversation")]) =>
    task_record("t", [task_run("r", [run_member("m", adapter, "completed")])], { events: line_events(lines), messages });

  it.each<[string, RuntimeAdapter, unknown[], string | undefined]>([
    ["Claude Code's last result", "claude", [{ type: "result", result: "First" }, { type: "result", result: "Last" }], "Last"],
    ["Claude Code's result without text, as an empty reply", "claude", [{ type: "result", subtype: "success" }], ""],
    ["Pi's text blocks, a blank line apart", "pi", [{
      type: "message_end", message: { role: "assistant", content: [{ type: "text", text: "One" }, { type: "thinking", thinking: "x" }, { type: "text", text: "Two" }] },
    }], "One\n\nTwo"],
    ["no final text from Pi's user messages", "pi", [{ type: "message_end", message: { role: "user", content: [{ type: "text", text: "Hi" }] } }], undefined],
    ["no final text from Codex", "codex", [{ type: "result", result: "Not Claude" }], undefined],
  ])("reads %s", (_, adapter, lines, expected) => {
    const task = on(adapter, lines);
    expect(final_reply_text(task, task.runs[0])).toBe(expected);
    expect(finished_reply(task, task.runs[0])).toBe(expected ?? "From the conversation");
  });

  it("joins the readable parts of the run's own replies, without reasoning, other runs or empty parts", () => {
    const task = on("codex", [], [
      message("First part"),
      message("Thinking hard", { kind: "reasoning" }),
      message("Other run", { runId: "q" }),
      message("```veltrane\n{}\n```"),
      message("By the page", { memberId: undefined }),
      message("Someone else", { memberId: "x" }),
      message("Asked", { role: "user" }),
      message("Last part\n```veltrane\n{}\n```"),
    ]);
    expect(assistant_run_reply(task, task.runs[0])).toBe("First part\n\nBy the page\n\nLast part");
  });
});
