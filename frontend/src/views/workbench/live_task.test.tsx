import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { running_run, team_task } from "../../test-support/run_ports";
import { assign, type ChatMessage, type TaskRecord } from "../../state";
import { FakeStorage } from "../../test-support/storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { LiveTaskContext, use_live_task, use_live_task_paced } from "./live_task";
import { only_agent_output_came } from "./reply_growth";

const reply = (text: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: "m", role: "assistant", text, createdAt: "2026-01-01T00:00:00.000Z", runId: "r", memberId: "a", streaming: true, ...extra,
});
const question: ChatMessage = { id: "q", role: "user", text: "go", createdAt: "2026-01-01T00:00:00.000Z" };
const streaming = team_task("t", { runs: [running_run("r", ["a"])], messages: [question, reply("one")] });
// A change that may wait is not due within the test.
const never = (taken_at: number) => taken_at + 60_000;
const with_messages = (task: TaskRecord, messages: readonly ChatMessage[]) => assign(task, { messages });

describe("only_agent_output_came", () => {
  it.each([
    ["the streaming reply's text grew", with_messages(streaming, [question, reply("one two")]), true],
    ["nothing but the events changed", assign(streaming, { events: [] }), true],
    ["the reply ended", with_messages(streaming, [question, reply("one two", { streaming: false })]), true],
    ["an agent's message came", with_messages(streaming, [question, reply("one"), reply("", { id: "n" })]), true],
    ["a person's message came", with_messages(streaming, [question, reply("one"), { ...question, id: "q2" }]), false],
    ["a person's message changed", with_messages(streaming, [{ ...question, text: "stop" }, reply("one")]), false],
    ["a message was dropped", with_messages(streaming, [question]), false],
    ["another message took the reply's place", with_messages(streaming, [question, reply("one", { id: "n" })]), false],
    ["the run changed", assign(streaming, { runs: [running_run("r", ["a"], { status: "completed" })] }), false],
  ])("%s: %s", (_, after, expected) => {
    expect(only_agent_output_came(streaming, after)).toBe(expected);
  });
});

describe("use_live_task_paced", () => {
  async function live_store() {
    const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
    await store.start();
    await store.update((current) => ({ ...current, tasks: [streaming], activeTaskId: "t" }));
    const wrapper = ({ children }: { children: ReactNode }) => (
      <WorkspaceStoreProvider store={store}>
        <LiveTaskContext.Provider value>{children}</LiveTaskContext.Provider>
      </WorkspaceStoreProvider>
    );
    return { store, wrapper };
  }
  const set_messages = (store: WorkspaceStore, messages: readonly ChatMessage[]) =>
    act(() => store.update((current) => ({ ...current, tasks: current.tasks.map((task) => with_messages(task, messages)) })));
  const last_text = (task: TaskRecord | undefined) => task?.messages.at(-1)?.text;

  it("lets the agents' output wait for its time without drawing, takes any other change at once, and the waiting output when due", async () => {
    const { store, wrapper } = await live_store();
    let draws = 0;
    const view = renderHook(() => {
      draws += 1;
      return {
        never_due: use_live_task_paced(streaming, only_agent_output_came, never),
        soon_due: use_live_task_paced(streaming, only_agent_output_came, (taken_at) => taken_at + 30),
      };
    }, { wrapper });
    expect(last_text(view.result.current.never_due)).toBe("one");

    await set_messages(store, [question, reply("one two")]);
    await waitFor(() => expect(last_text(view.result.current.soon_due)).toBe("one two"));
    const drawn = draws;
    await set_messages(store, [question, reply("one two three")]);
    await waitFor(() => expect(last_text(view.result.current.soon_due)).toBe("one two three"));
    expect(last_text(view.result.current.never_due)).toBe("one");
    expect(draws).toBe(drawn + 1);

    await set_messages(store, [question, reply("one two three four", { streaming: false }), { ...question, id: "q2", text: "more" }]);
    await waitFor(() => expect(last_text(view.result.current.never_due)).toBe("more"));
  });

  it("keeps the record it shows while a change leaves the same what the view shows, and is not drawn for it", async () => {
    const { store, wrapper } = await live_store();
    const same_runs = (shown: TaskRecord, next: TaskRecord) => shown.runs === next.runs;
    let draws = 0;
    const view = renderHook(() => {
      draws += 1;
      return use_live_task(streaming, same_runs);
    }, { wrapper });
    const first = view.result.current;
    const drawn = draws;
    await set_messages(store, [question, reply("one two")]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(view.result.current).toBe(first);
    expect(draws).toBe(drawn);

    await act(() => store.update((current) => ({
      ...current, tasks: current.tasks.map((task) => assign(task, { runs: [running_run("r", ["a"], { status: "completed" })] })),
    })));
    await waitFor(() => expect(view.result.current.runs[0].members[0].status).toBe("completed"));
    expect(last_text(view.result.current)).toBe("one two");
  });

  it("is undefined outside a live workspace", () => {
    const view = renderHook(() => use_live_task_paced(streaming, only_agent_output_came, never));
    expect(view.result.current).toBeUndefined();
  });
});
