import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ASSISTANT_TEXTS, assistant_conversation, draft_from_goal, with_assistant, type DraftVersions, type GoalDraft } from "../../assistant";
import { line_events, run_member, task_record, task_run } from "../../test-support/event_fixtures";
import { create_goal, revise_goal } from "../../goals";
import type { GoalView } from "../../navigation";
import { codex } from "../../test-support/run_ports";
import { type ChatMessage, type Goal, type MemberRunStatus, type RuntimeEvent, type TaskRecord, type WorkspaceSnapshot } from "../../state";
import { FakeStorage } from "../../test-support/storage";
import { WorkspaceStoreProvider } from "../../store/use_workspace_store";
import { WorkspaceStore } from "../../store/workspace_store";
import { render_english } from "../../test-support/render_english";
import { render_in_language } from "../../test-support/render_in_language";
import type { Language } from "../../text/both_texts";
import { GoalsPage } from "../goals/GoalsPage";
import { DraftEditor } from "./DraftEditor";
import { GoalAssistantPanel } from "./GoalAssistantPanel";
import { AssistantConversation } from "./AssistantConversation";

vi.setConfig({ testTimeout: 30_000 });
afterEach(cleanup);

const base_goal: Goal = { ...create_goal({ title: "Ship the beta" }, { now: "2026-03-01T10:00:00.000Z" }), id: "g" };

async function with_store(snapshot: WorkspaceSnapshot) {
  const store = new WorkspaceStore({ storage: new FakeStorage(), language: () => "en" });
  await store.start();
  await store.update(() => snapshot);
  return store;
}

function workspace(goal: Goal, tasks: readonly TaskRecord[]): WorkspaceSnapshot {
  return {
    version: 2, goals: [goal], agents: [], tasks,
    settings: { runtimes: [codex], models: [], defaultRuntime: "codex", language: "en" },
  };
}

const thread = { type: "thread.started", thread_id: "th" };
const message_delta = { method: "item/agentMessage/delta", params: { threadId: "th", turnId: "t1", itemId: "m1", delta: "Let me see" } };
const reasoning_delta = {
  method: "item/reasoning/summaryTextDelta", params: { threadId: "th", turnId: "t1", itemId: "r", summaryIndex: 0, delta: "Weighing" },
};
const capabilities = (flags: Record<string, boolean>) => ({ type: "runtime.capabilities", capabilities: { steer: false, followUp: false, ...flags } });

interface Case {
  readonly status: MemberRunStatus;
  readonly lines?: readonly unknown[];
  readonly pending?: boolean;
  readonly error?: string;
  readonly processed?: boolean;
}

// The goal's assistant task "t" with one run "r" of a Codex member "m".
function assistant_of(given: Case): { goal: Goal; task: TaskRecord } {
  const events: RuntimeEvent[] = line_events(given.lines ?? []);
  const messages: ChatMessage[] = [
    { id: "u", role: "user", text: "I want a beta", createdAt: "2026-03-01T10:00:00.000Z", runId: "r" },
    { id: "a", role: "assistant", text: "Who are the testers?\n\n```veltrane\n{}\n```", createdAt: "2026-03-01T10:00:01.000Z", runId: "r", memberId: "m" },
  ];
  const task = task_record("t", [task_run("r", [{ ...run_member("m", "codex", given.status), runtime: codex }])], {
    kind: "goal_assistant", goalId: "g", events, messages, ...(given.pending === true ? { historyPending: true } : {}),
  });
  const goal = with_assistant(base_goal, {
    taskId: "t", requestPhase: "clarify",
    ...(given.error !== undefined ? { error: given.error } : {}),
    ...(given.processed === true ? { processedRunId: "r", requestPhase: undefined } : {}),
  });
  return { goal, task };
}

async function panel(given: Case | null, prepare: (store: WorkspaceStore) => void = () => undefined) {
  const made = given === null ? { goal: base_goal, task: undefined } : assistant_of(given);
  const snapshot = workspace(made.goal, made.task === undefined ? [] : [made.task]);
  const store = await with_store(snapshot);
  prepare(store);
  await render_english(
    <WorkspaceStoreProvider store={store}>
      <GoalAssistantPanel snapshot={snapshot} goal={made.goal} desktop runtimeId="codex" onRuntime={vi.fn()} onOpenRuntime={vi.fn()} />
    </WorkspaceStoreProvider>,
  );
}

const state_line = () => document.querySelector(".assistant-state")?.textContent ?? null;
const hint = () => document.querySelector(".assistant-hint")?.textContent ?? null;
const button = (name: string) => screen.queryByRole("button", { name }) !== null;

describe("the goal assistant panel", () => {
  it.each<[string, Case | null, string | null, string[]]>([
    ["no conversation yet", null, null, []],
    ["a finished turn whose reply was read", { status: "completed", processed: true }, null, []],
    ["a history being restored", { status: "completed", pending: true }, "Restoring assistant history…", []],
    ["a history that could not be restored",
      { status: "completed", pending: true, error: "Assistant history could not be recovered. Open the goal assistant and retry." },
      "Restoring assistant history…Retry restoring history", ["Retry restoring history"]],
    ["a turn not heard from yet", { status: "running" }, "Connecting to goal assistant…", ["Stop goal assistant"]],
    ["a turn reasoning", { status: "running", lines: [thread, reasoning_delta] }, "Thinking…", ["Stop goal assistant"]],
    ["a turn writing its reply", { status: "running", lines: [thread, message_delta] }, "Replying…", ["Stop goal assistant"]],
    ["a failed turn", { status: "failed" }, "The last run failed. Your input and goal are preserved.Retry", ["Retry"]],
    ["a stopped turn", { status: "stopped" }, "The last run stopped. You can continue the conversation.Retry", ["Retry"]],
  ])("with %s", async (_name, given, line, buttons) => {
    await panel(given);
    expect(state_line()).toBe(line);
    for (const name of buttons) expect(button(name), name).toBe(true);
    expect(button("Stop goal assistant")).toBe(buttons.includes("Stop goal assistant"));
  });

  it("loads a history not loaded yet when shown, and offers to load it again when that fails", async () => {
    const asked: string[] = [];
    await panel({ status: "completed", pending: true, processed: true }, (store) => {
      vi.spyOn(store, "ensure_task_ready").mockImplementation((task_id: string) => {
        asked.push(task_id);
        return Promise.reject(new Error("trace unreadable"));
      });
    });
    await waitFor(() => expect(state_line()).toBe("Restoring assistant history…Retry restoring history"));
    fireEvent.click(screen.getByRole("button", { name: "Retry restoring history" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("trace unreadable"));
    expect(asked).toEqual(["t", "t"]);
  });

  it("shows the readable part of each reply beside the person's words", async () => {
    await panel({ status: "completed", processed: true });
    const messages = [...document.querySelectorAll(".assistant-message")].map((each) => [
      each.getAttribute("data-from"), each.querySelector(".assistant-message-from")?.textContent, each.textContent?.includes("veltrane"),
    ]);
    expect(messages).toEqual([["you", "You", false], ["assistant", "Goal assistant", false]]);
    expect(screen.getByText("Who are the testers?")).toBeTruthy();
  });

  // The plan request confirming a goal sends, recorded in English: the
  // application's words, shown in the interface's language.
  it.each<[Language, string[][]]>([
    ["en", [["you", "You", "I want a beta"], ["app", "Request from Veltrane", ASSISTANT_TEXTS.plan_request.en]]],
    ["zh", [["you", "你", "I want a beta"], ["app", "Veltrane 的请求", ASSISTANT_TEXTS.plan_request.zh]]],
  ])("shows the application's own request as its own, in %s", async (language, shown) => {
    const { task } = assistant_of({ status: "completed", processed: true });
    const planned = { ...task, messages: [...task.messages, {
      id: "p", role: "user" as const, text: ASSISTANT_TEXTS.plan_request.en, createdAt: "2026-03-01T10:00:02.000Z", runId: "r",
    }] };
    render_in_language(<AssistantConversation entries={assistant_conversation(planned)} taskId="t" />, language);
    await waitFor(() => expect(document.querySelector(".assistant-message-from")?.textContent).toBe(shown[0][1]));
    const messages = [...document.querySelectorAll(".assistant-message")].filter((each) => each.getAttribute("data-from") !== "assistant")
      .map((each) => [each.getAttribute("data-from") ?? "", each.querySelector(".assistant-message-from")?.textContent ?? "",
        each.querySelector(".assistant-message-text")?.textContent ?? ""]);
    expect(messages).toEqual(shown);
  });

  it.each<[string, Case | null, string | null, boolean]>([
    ["no turn runs", null, "Ctrl + Enter to send", true],
    ["the runtime queues follow-ups", { status: "running", lines: [capabilities({ followUp: true })] }, "Queue a follow-up · Current work continues", true],
    ["the runtime steers its turn", { status: "running", lines: [capabilities({ steer: true })] }, "Append to current run", true],
    ["the running turn takes nothing", { status: "running", lines: [capabilities({})] }, null, false],
  ])("hints how a message is sent when %s", async (_name, given, expected, sendable) => {
    await panel(given);
    fireEvent.change(screen.getByRole("textbox", { name: "Message to goal assistant" }), { target: { value: "More detail" } });
    expect(hint()).toBe(expected);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Send" }).disabled).toBe(!sendable);
  });
});

describe("the draft editor", () => {
  const draft_goal = with_assistant(base_goal, {
    taskId: "t", draft: { ...draft_from_goal(base_goal), criteria: [{ text: "Ten testers", baseline: "", target: "10 sign-ups", method: "Count" }] },
    draftGoalVersion: 1, draftStateVersion: 1,
  });

  function editor(goal: Goal, on_edit: (draft: GoalDraft, versions: DraftVersions) => Promise<void>) {
    return render_english(<DraftEditor goal={goal} onEdit={on_edit} onConfirm={vi.fn()} />);
  }
  const title = () => screen.getByRole<HTMLInputElement>("textbox", { name: "Goal name" });

  it("stores the whole draft against the versions it opened on, a moment after typing", async () => {
    const edits: [GoalDraft, DraftVersions][] = [];
    await editor(draft_goal, (draft, versions) => {
      edits.push([draft, versions]);
      return Promise.resolve();
    });
    fireEvent.change(title(), { target: { value: "Ship the public beta" } });
    fireEvent.click(screen.getByRole("button", { name: "Add success criterion" }));
    await waitFor(() => expect(edits).toHaveLength(1));
    expect(edits[0][0]).toMatchObject({ title: "Ship the public beta", criteria: [{ text: "Ten testers" }, { text: "" }] });
    expect(edits[0][1]).toEqual({ goal: 1, state: 1 });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the latest draft with the message when the goal changed underneath", async () => {
    // Refused: the goal was revised before the edit arrived.
    await editor(draft_goal, () => Promise.reject(new Error("refused")));
    fireEvent.change(title(), { target: { value: "Mine" } });
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The goal or context changed. Review the latest draft before editing."));
    expect(title().value).toBe("Ship the beta");
    cleanup();

    // Revised while the panel was open: the new goal shows with the message.
    const view = await editor(draft_goal, () => Promise.resolve());
    const revised = revise_goal(base_goal, { title: "Ship the paid beta", reason: "Scope" });
    view.rerender(<DraftEditor goal={revised} onEdit={() => Promise.resolve()} onConfirm={vi.fn()} />);
    expect(title().value).toBe("Ship the paid beta");
    expect(screen.getByRole("alert").textContent).toBe("The goal or context changed. Review the latest draft before editing.");
  });
});

describe("confirming the goal", () => {
  it("shows the banner once, on the first confirmation, on the goal's Tasks tab", async () => {
    const goal = with_assistant(base_goal, { taskId: "", input: "" });
    const store = await with_store(workspace(goal, []));
    function Page() {
      const [view, set_view] = useState<GoalView | null>({ goalId: "g", tab: "assistant" });
      const snapshot = store.get_view().state!;
      return (
        <GoalsPage snapshot={snapshot} update={store.update} desktop={false} listWidth={210} onResize={vi.fn()} view={view} request={null}
          exploring={false} onExplore={vi.fn()} onView={set_view} onStartExploration={vi.fn()} onCreateTask={vi.fn()} onViewTasks={vi.fn()} onOpenTask={vi.fn()}
          onOpenAgents={vi.fn()} onOpenRuntime={vi.fn()} onNotice={vi.fn()} />
      );
    }
    const view = await render_english(<WorkspaceStoreProvider store={store}><Page /></WorkspaceStoreProvider>);
    const redraw = () => view.rerender(<WorkspaceStoreProvider store={store}><Page /></WorkspaceStoreProvider>);
    const banner = () => screen.queryByText("Goal clarified. Let’s plan the next steps.");

    fireEvent.change(screen.getByRole("textbox", { name: "Expected outcome" }), { target: { value: "Testers use it" } });
    fireEvent.click(screen.getByRole("button", { name: "Add success criterion" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Criterion 1" }), { target: { value: "Ten testers" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Verification method" }), { target: { value: "Count" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Success standard" }), { target: { value: "10" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Confirm goal and plan tasks" }));
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    redraw();
    await waitFor(() => expect(banner()).not.toBeNull());
    expect(document.querySelector(".goal-detail")?.getAttribute("data-tab")).toBe("tasks");
    expect(store.get_view().state!.goals[0]).toMatchObject({ status: "active", version: 2, assistant: { confirmedVersion: 2 } });

    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(banner()).toBeNull();
    // A second confirmation of the confirmed goal shows no banner.
    fireEvent.click(screen.getByRole("tab", { name: "Goal assistant" }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Confirm goal and plan tasks" }));
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    redraw();
    expect(banner()).toBeNull();
    expect(store.get_view().state!.goals[0].version).toBe(2);
  });
});
