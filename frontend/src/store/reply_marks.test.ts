import { describe, expect, it } from "vitest";
import { apply_runtime_events } from "../events";
import type { ChatMessage, RuntimeEvent, WorkspaceSnapshot } from "../state";
import { same_text_copy } from "../text/grown_text";
import { print_pieces } from "../text/text_print";
import { first_task, one_member_workspace, runtime_event } from "../test-support/event_fixtures";
import type { WorkspaceCommands } from "../shell/workspace_commands";
import { MARKED_REPLY_CHARS, REPLY_TEXT_MISMATCH } from "./reply_marks";
import { desktop_storage } from "./storage";

type SentMessage = ChatMessage & { textFromEvents?: { length: number; fingerprint: string } };

// A command-line agent's run: lines of printable text, a few not ASCII, more
// of them than a mark is worth; ended unless `running`.
function command_line_run(lines: number, running = false): { snapshot: WorkspaceSnapshot; stdout: RuntimeEvent[] } {
  const stdout = Array.from({ length: lines }, (_, index) => runtime_event("stdout", `line ${index} é 漢 😀 ${"x".repeat(80)}\n`));
  const events = running ? stdout : [...stdout, runtime_event("stderr", "not part of it\n"), runtime_event("completed")];
  return { snapshot: apply_runtime_events(one_member_workspace("generic"), events), stdout };
}

const LONG_RUN = Math.ceil(MARKED_REPLY_CHARS / 90);

function recording(answer: (state: unknown, call: number) => Promise<void> = async () => undefined) {
  const sent: { tasks: { messages?: SentMessage[] }[] }[] = [];
  const unused = () => Promise.reject(new Error("not expected"));
  const commands: WorkspaceCommands = {
    load_workspace_summary: async () => null, load_task_event_rows: unused, load_trace_events: unused,
    active_runtime_turns: unused, listen_runtime_events: unused,
    save_state_delta: async (state) => {
      sent.push(JSON.parse(JSON.stringify(state)) as (typeof sent)[number]);
      await answer(state, sent.length);
    },
  };
  const storage = desktop_storage(commands);
  return { storage, sent, reply: (save: number) => sent[save].tasks[0].messages![0] };
}

const with_reply = (snapshot: WorkspaceSnapshot, change: (reply: ChatMessage) => ChatMessage): WorkspaceSnapshot => {
  const task = first_task(snapshot);
  return { ...snapshot, tasks: [{ ...task, messages: [change(task.messages[0])] }] };
};

describe("long command-line replies in a desktop save", () => {
  it("goes as the length and print of the member's stdout events when the reply is all of them, else whole", async () => {
    const { snapshot, stdout } = command_line_run(LONG_RUN);
    const text = first_task(snapshot).messages[0].text;
    expect(text.length).toBeGreaterThanOrEqual(MARKED_REPLY_CHARS);
    const mark = print_pieces(stdout.map((event) => event.text));
    // The same figures from the text in one piece.
    expect(mark).toEqual({ length: text.length, fingerprint: print_pieces([text]).fingerprint });

    const cases: { case: string; snapshot: WorkspaceSnapshot; text?: string }[] = [
      { case: "the finished reply", snapshot },
      { case: "the reply still streaming", snapshot: command_line_run(LONG_RUN, true).snapshot, text },
      { case: "a short reply", snapshot: command_line_run(3).snapshot, text: first_task(command_line_run(3).snapshot).messages[0].text },
      { case: "the reply edited", snapshot: with_reply(snapshot, (reply) => ({ ...reply, text: `${reply.text}!` })), text: `${text}!` },
      { case: "the reply copied with another text", snapshot: with_reply(snapshot, (reply) => same_text_copy(reply, { text: "cut short" })), text: "cut short" },
    ];
    for (const { case: name, snapshot: saved, text: whole } of cases) {
      const { storage, reply } = recording();
      await storage.load_summary();
      await storage.save_snapshot_delta(saved);
      const sent = reply(0);
      if (whole === undefined) {
        expect(sent, name).not.toHaveProperty("text");
        expect(sent.textFromEvents, name).toEqual(mark);
        expect({ ...sent, textFromEvents: undefined, text }, name).toEqual({ ...first_task(saved).messages[0], textFromEvents: undefined });
      } else {
        expect(sent.text, name).toBe(whole);
        expect(sent, name).not.toHaveProperty("textFromEvents");
      }
    }
  });

  it("is sent whole in the same save, and from then on, when the application cannot rebuild it", async () => {
    const { snapshot } = command_line_run(LONG_RUN);
    const text = first_task(snapshot).messages[0].text;
    const { storage, sent, reply } = recording(async (_state, call) => {
      if (call === 1) throw new Error(REPLY_TEXT_MISMATCH);
    });
    await storage.load_summary();
    await storage.save_snapshot_delta(snapshot);
    const note: ChatMessage = { id: "note", role: "user", text: "more", createdAt: "2026-01-01T01:00:00.000Z" };
    const task = first_task(snapshot);
    await storage.save_snapshot_delta({ ...snapshot, tasks: [{ ...task, messages: [...task.messages, note] }] });
    expect(sent).toHaveLength(3);
    expect(reply(0)).toHaveProperty("textFromEvents");
    expect([reply(1).text, reply(2).text]).toEqual([text, text]);
    expect(sent[1].tasks[0]).toEqual({ ...sent[0].tasks[0], messages: [reply(1)] });
  });

  it("fails a save refused for another reason without sending it again", async () => {
    const { storage, sent } = recording(async () => {
      throw new Error("Storage lock unavailable");
    });
    await storage.load_summary();
    await expect(storage.save_snapshot_delta(command_line_run(LONG_RUN).snapshot)).rejects.toThrow("Storage lock unavailable");
    expect(sent).toHaveLength(1);
  });
});

describe("a text's print", () => {
  it("counts UTF-16 code units as the application does, whatever the pieces", () => {
    // The application's own figures for the same text (workspace_save_test.cpp).
    const pieces = ["plain \"quoted\"\n", "é 漢 😀", "\u0000\t"];
    expect(print_pieces(pieces)).toEqual({ length: 23, fingerprint: "441e78ecb14fa395" });
    expect(print_pieces([pieces.join("")])).toEqual(print_pieces(pieces));
    expect(print_pieces([])).toEqual({ length: 0, fingerprint: "811c9dc52545f491" });
  });
});
