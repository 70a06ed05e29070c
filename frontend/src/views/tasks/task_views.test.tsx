import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { PlanStep, TaskRecord } from "../../state";
import { goal, run_with, runtime, snapshot, task } from "../../test-support/snapshots";
import { AddStepDialog } from "./AddStepDialog";
import { DeleteTaskDialog } from "./DeleteTaskDialog";
import { MemberEditor } from "./MemberEditor";
import { NewTaskDialog } from "./NewTaskDialog";
import { PlanPanel, type PlanRunning } from "./PlanPanel";
import { TaskActionButtons } from "./TaskActionButtons";
import { TaskDialogsHost } from "./TaskDialogsHost";
import { TaskOperationsPanel } from "./TaskOperationsPanel";
import { use_task_dialogs } from "./task_dialogs";
import { TaskViewPortsContext } from "./task_ports";
import { fake_task_ports, render_with_ports } from "../../test-support/task_ports";
import { use_task_action } from "./use_task_action";

// Dialogs render on a busy machine too.
vi.setConfig({ testTimeout: 30_000 });

afterEach(cleanup);

const LOCK = "Stop the run and orchestration before editing or deleting.";
const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
const running = { runs: [run_with("r", ["running"])] };

describe("deleting a task", () => {
  test.each([
    ["nothing blocks", [task("a", { messages: [{ id: "m", role: "user", text: "x", createdAt: "" }] })], null],
    ["a subtask", [task("a"), task("child", { parentTaskId: "a" })], "Delete the subtasks before deleting this task."],
    ["a dependent", [task("a"), task("later", { dependencies: ["a"] })], "Edit the following tasks to remove this dependency."],
    ["a running member", [task("a", running)], LOCK],
  ])("%s", async (_name, tasks, blocker) => {
    const ports = fake_task_ports(snapshot(tasks));
    await render_with_ports(<DeleteTaskDialog snapshot={ports.state} taskId="a" onClose={() => undefined} onOpenTask={() => undefined} />, ports);
    expect(button("Delete task").disabled).toBe(blocker !== null);
    if (blocker !== null) {
      expect(screen.getByText(blocker)).toBeDefined();
      return;
    }
    expect(screen.getByText("1 messages · 0 runs · 0 results")).toBeDefined();
    await act(async () => fireEvent.click(button("Delete task")));
    expect(ports.state.tasks).toEqual([]);
    expect(ports.notices).toEqual(["Task deleted"]);
  });

  test.each([
    ["an idle task", task("a"), false, null],
    ["a running member", task("a", running), true, LOCK],
    ["a running plan", task("a", { orchestration: "running" }), true, LOCK],
  ])("the action buttons of %s", async (_name, record, locked, tooltip) => {
    await render_with_ports(<TaskActionButtons task={record} onEdit={() => undefined} onDelete={() => undefined} />, fake_task_ports(snapshot([record])));
    for (const name of ["Edit task", "Delete task"]) {
      expect(button(name).disabled).toBe(locked);
      expect(button(name).getAttribute("title")).toBe(tooltip);
    }
  });
});

describe("the new-task dialog", () => {
  const profiles = [
    { id: "p1", name: "Reviewer", role: "Review", instructions: "", runtimeId: "codex", modelId: "", version: 2, enabled: true },
    { id: "p2", name: "Retired", role: "Old", instructions: "", runtimeId: "codex", modelId: "", version: 1, enabled: false },
  ];
  const workspace = snapshot([task("parent", { goalId: "g", directory: "/p", workingDirectories: ["/p"] })], {
    goals: [{ ...goal("g", ["/goal"]), title: "Ship", deadline: "2030-06-30" }],
    agents: profiles as never,
  });

  test("offers the temporary agent, a person and each enabled profile; the deadline stops at the goal's", async () => {
    const ports = fake_task_ports(workspace);
    await render_with_ports(<NewTaskDialog snapshot={workspace} preset={{ kind: "blank" }} onClose={() => undefined} onCreated={() => undefined} />, ports);
    const executor = screen.getByRole<HTMLSelectElement>("combobox", { name: "Executor" });
    expect([...executor.options].map((option) => option.text))
      .toEqual(["Temporary agent · Default runtime", "Human / completed outside the app", "Reviewer · v2"]);
    const deadline = screen.getByLabelText<HTMLInputElement>("Deadline");
    expect(deadline.max).toBe("");
    expect(screen.getByText(/A dedicated working directory is created automatically\./)).toBeDefined();
    // A standalone task has no goal whose directories it could inherit.
    const dialog = screen.getByRole("dialog", { name: "New task" });
    const description = () => document.getElementById(dialog.getAttribute("aria-describedby")!)?.textContent;
    expect(description()).toBe("Describe the action.");
    fireEvent.change(screen.getByRole("combobox", { name: "Goal" }), { target: { value: "g" } });
    expect(deadline.max).toBe("2030-06-30");
    expect(screen.getByText(/Uses the goal’s fixed working directories/)).toBeDefined();
    expect(description()).toBe("Describe the action. Tasks automatically inherit their goal’s working directories.");
    fireEvent.click(screen.getByLabelText("Collaboration · Configure multiple members"));
    expect(screen.getByText(/Members can receive separate instructions/)).toBeDefined();
  });

  test("a subtask has its parent's goal, locked; Enter in the objective creates it", async () => {
    const ports = fake_task_ports(workspace);
    const created = vi.fn();
    await render_with_ports(<NewTaskDialog snapshot={workspace} preset={{ kind: "subtask", parentTaskId: "parent" }} onClose={() => undefined} onCreated={created} />, ports);
    const goal_select = screen.getByRole<HTMLSelectElement>("combobox", { name: "Goal" });
    expect([goal_select.value, goal_select.disabled]).toEqual(["g", true]);
    const objective = screen.getByRole("textbox", { name: "Task objective" });
    await act(async () => fireEvent.submit(objective.closest("form")!));
    expect(screen.getByRole("alert").textContent).toContain("Enter a task name");
    fireEvent.change(objective, { target: { value: "Check it" } });
    await act(async () => fireEvent.submit(objective.closest("form")!));
    const made = ports.state.tasks[0];
    expect(created).toHaveBeenCalledWith(made.id, "g");
    expect([made.title, made.parentTaskId, made.goalId, ports.state.activeTaskId]).toEqual(["Check it", "parent", "g", made.id]);
  });

  // The dialog itself is the root view's: the workbench's host asks for it with its presets.
  test("the workbench's host asks the root for a new task; an open edit dialog is reported", async () => {
    const ports = fake_task_ports(workspace);
    const asked = vi.fn();
    const dialog_open = vi.fn();
    function Subtask() {
      const dialogs = use_task_dialogs()!;
      return <button type="button" onClick={() => dialogs.open_new_task({ kind: "subtask", parentTaskId: "parent" })}>sub</button>;
    }
    await render_with_ports(
      <TaskDialogsHost snapshot={workspace} onNewTask={asked} onTaskDialogChange={dialog_open}><Subtask /></TaskDialogsHost>, ports);
    expect(dialog_open).toHaveBeenLastCalledWith(false);
    fireEvent.click(button("sub"));
    expect(asked).toHaveBeenCalledWith({ kind: "subtask", parentTaskId: "parent" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("the operations panel", () => {
  test.each([
    ["its delivery", "A short guide", "A short guide"],
    ["a dash for no delivery", undefined, "—"],
    ["a dash for a blank delivery", "  ", "—"],
  ])("shows %s", async (_name, delivery, shown) => {
    const record = task("a", delivery === undefined ? {} : { delivery });
    const ports = fake_task_ports(snapshot([record]));
    await render_with_ports(
      <TaskOperationsPanel snapshot={ports.state} task={record} onNewSubtask={() => undefined} onOpenTask={() => undefined} onEdit={() => undefined} renderPlan={() => null} />,
      ports,
    );
    expect(document.querySelector(".operations-body dd")?.textContent).toBe(shown);
  });

  test("shows a refusal inline until dismissed, and ignores a second action while one runs", async () => {
    const record = task("a", { businessStatus: "todo" });
    const ports = fake_task_ports(snapshot([record]));
    await render_with_ports(
      <TaskOperationsPanel snapshot={ports.state} task={record} onNewSubtask={() => undefined} onOpenTask={() => undefined} onEdit={() => undefined} renderPlan={() => null} />,
      ports,
    );
    const status = screen.getByRole("combobox", { name: "Status" });
    await act(async () => fireEvent.change(status, { target: { value: "done" } }));
    expect(screen.getByRole("alert").textContent).toContain("Submit and accept a result for the current requirements before completing the task");
    fireEvent.click(within(screen.getByRole("alert")).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    ports.hold();
    await act(async () => fireEvent.change(status, { target: { value: "blocked" } }));
    await act(async () => fireEvent.change(status, { target: { value: "in_progress" } }));
    expect(ports.saves).toBe(1);
    await act(async () => ports.release());
    expect(ports.state.tasks[0].businessStatus).toBe("blocked");
  });
});

describe("the plan", () => {
  const member = { id: "m", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "" };
  const step = (id: string, extra: Partial<PlanStep> = {}): PlanStep => ({
    id, title: id.toUpperCase(), instructions: "", kind: "agent", memberIds: ["m"], dependsOn: [], expectedOutput: "", failurePolicy: "halt", status: "pending", ...extra,
  });

  function Plan({ record, run_step, running: extra }: { record: TaskRecord; run_step?: () => Promise<void>; running?: Partial<PlanRunning> }) {
    const action = use_task_action();
    return <PlanPanel task={record} action={action} running={{ toggle: () => Promise.resolve(), run_step: run_step ?? (() => Promise.resolve()), ...extra }} />;
  }

  test("Run step only for a ready step; Confirm only with an output and settled dependencies", async () => {
    const record = task("t", {
      members: [member],
      plan: [step("a", { status: "review" }), step("b", { dependsOn: ["a"] }), step("c", { kind: "human", memberIds: [], output: "seen" })],
    });
    const ports = fake_task_ports(snapshot([record]));
    await render_with_ports(<Plan record={record} />, ports);
    const steps = screen.getAllByRole("listitem");
    expect(within(steps[0]).getByText("01")).toBeDefined();
    expect(within(steps[1]).getByRole<HTMLButtonElement>("button", { name: "Run step" }).disabled).toBe(true);
    expect(within(steps[0]).getByRole<HTMLButtonElement>("button", { name: "Confirm" }).disabled).toBe(true);
    expect(within(steps[2]).getByRole<HTMLButtonElement>("button", { name: "Confirm" }).disabled).toBe(false);
    expect(within(steps[1]).getByText("Waiting for: A")).toBeDefined();
    fireEvent.change(within(steps[0]).getByRole("textbox", { name: "Step output" }), { target: { value: "done it" } });
    expect(ports.state.tasks[0].plan?.[0].output).toBe("done it");
  });

  test("a plan that loading stopped says so once: until dismissed or started again", async () => {
    const NOTE = "This plan was stopped when the app reopened.";
    const stopped = task("t", { members: [member], plan: [step("a")], orchestration: "stopped" });
    const forget = vi.fn();
    const ports = fake_task_ports(snapshot([stopped]));
    const view = await render_with_ports(<Plan record={stopped} running={{ stopped_on_load: true, forget_stopped_on_load: forget }} />, ports);
    expect(screen.getByRole("status").textContent).toContain(NOTE);
    fireEvent.click(within(screen.getByRole("status")).getByRole("button", { name: "Dismiss" }));
    expect(forget).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(button("Start plan")));
    expect(forget).toHaveBeenCalledTimes(2);
    for (const orchestration of ["running", "completed"] as const) {
      view.rerender(<TaskViewPortsContext.Provider value={ports}>
        <Plan record={{ ...stopped, orchestration }} running={{ stopped_on_load: true, forget_stopped_on_load: forget }} />
      </TaskViewPortsContext.Provider>);
      expect(screen.queryByText(NOTE)).toBeNull();
    }
  });

  test("the add-step dialog refuses while the plan runs and keeps its input", async () => {
    const record = task("t", { members: [member], orchestration: "running" });
    const ports = fake_task_ports(snapshot([record]));
    await render_with_ports(<AddStepDialog task={record} onClose={() => undefined} />, ports);
    expect(button("Add step").disabled).toBe(true);
    fireEvent.change(screen.getByRole("textbox", { name: "Step name" }), { target: { value: "Later" } });
    await act(async () => fireEvent.click(button("Add step")));
    expect(screen.getByRole("alert").textContent).toContain("Cannot change the plan while running");
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Step name" }).value).toBe("Later");
  });
});

describe("the member editor", () => {
  const member = (id: string) => ({ id, name: "Codex", role: `Role ${id}`, runtimeId: "codex", modelId: "" });

  test("adds a member through its dialog up to the parallel limit; the first member cannot be removed", async () => {
    const record = task("t", { mode: "team", members: [member("a")] });
    const workspace = snapshot([record]);
    const settings = { ...workspace.settings, maxParallel: 2 };
    const ports = fake_task_ports(workspace);
    const view = await render_with_ports(<MemberEditor task={record} settings={settings} />, ports);
    expect(button("Remove member Role a").disabled).toBe(true);
    expect(button("Add member").title).toBe("Add member (up to 2)");
    fireEvent.click(button("Add member"));
    const dialog = screen.getByRole("dialog", { name: "Add agent member" });
    await act(async () => fireEvent.submit(dialog.querySelector("form")!));
    const added = ports.state.tasks[0];
    expect(added.members.map((each) => each.role)).toEqual(["Role a", "Collaborator"]);
    view.rerender(<TaskViewPortsContext.Provider value={ports}><MemberEditor task={added} settings={settings} /></TaskViewPortsContext.Provider>);
    expect(button("Add member").disabled).toBe(true);
    expect(button("Remove member Collaborator").disabled).toBe(false);
  });

  test("notes what the running run uses, and opens the runtime permissions in the settings", async () => {
    const record = task("t", { members: [{ ...member("r-m0"), reasoningEffort: "ultra" }], ...running });
    const ports = fake_task_ports(snapshot([record]));
    const view = await render_with_ports(<MemberEditor task={record} settings={ports.state.settings} />, ports);
    expect([...view.container.querySelectorAll(".member-notes li")].map((note) => note.textContent)).toEqual([
      "Current run: codex / Runtime default model / Reasoning: Not recorded",
      "New configuration takes effect on the next run",
      "At ultra effort, Codex may delegate subtasks automatically.",
    ]);
    fireEvent.click(button("Runtime and access permissions"));
    expect(ports.settings_opened).toBe(1);
  });

  test("names each of a member's controls above it, as a row of labelled fields", async () => {
    const record = task("t", { members: [member("a")] });
    const ports = fake_task_ports(snapshot([record]));
    const view = await render_with_ports(<MemberEditor task={record} settings={ports.state.settings} />, ports);
    expect([...view.container.querySelectorAll(".member-controls select")].map((select) => select.closest(".ui-field")?.querySelector(".ui-field-label")?.textContent))
      .toEqual(["Runtime", "Model", "Reasoning effort"]);
  });

  test("another runtime is taken only once confirmed", async () => {
    const record = task("t", { members: [{ ...member("a"), reasoningEffort: "high" }] });
    const workspace = snapshot([record]);
    const settings = { ...workspace.settings, runtimes: [runtime("codex"), runtime("claude", { name: "Claude Code", defaultModel: "sonnet" })] };
    const ports = fake_task_ports(workspace);
    await render_with_ports(<MemberEditor task={record} settings={settings} />, ports);
    fireEvent.change(screen.getByRole("combobox", { name: "Runtime" }), { target: { value: "claude" } });
    expect(screen.getByText("t · Role a · codex → Claude Code")).toBeDefined();
    expect(ports.state.tasks[0].members[0].runtimeId).toBe("codex");
    await act(async () => fireEvent.click(within(screen.getByRole("dialog", { name: "Switch runtime" })).getByRole("button", { name: "Switch runtime" })));
    expect(ports.state.tasks[0].members[0]).toEqual({ id: "a", name: "Claude Code", role: "Role a", runtimeId: "claude", modelId: "sonnet" });
  });
});
