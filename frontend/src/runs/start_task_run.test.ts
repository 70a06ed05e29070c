// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { StartRequest } from "../shell/native_records";
import type { RuntimeConfig } from "../state";
import { ARGUMENT_LIMIT_BYTES, PROMPT_LIMIT_BYTES } from "./prompt_bytes";
import { stop_task_run, steer_running_members } from "./run_input";
import { start_task_run } from "./start_task_run";
import {
  codex, commands, fake_ports, member_events, member_statuses, running_run, team_member, team_task, tick,
} from "../test-support/run_ports";

describe("starting a run", () => {
  it("records the run and sends one request per member, keys in order", async () => {
    const ports = fake_ports([team_task("t", { directory: "", workingDirectories: ["/w", "/x"] })]);
    const run = await start_task_run(ports, "t", "Do it", "all", undefined, "shown");
    const requests = commands(ports, "start_run").map(([request]) => request as StartRequest);
    expect(requests.map((request) => Object.keys(request))).toEqual([0, 1].map(() => [
      "taskId", "runId", "memberId", "runtime", "model", "reasoningEffort", "codexStreaming", "directory", "additionalDirectories", "prompt",
    ]));
    expect(requests[0]).toMatchObject({
      taskId: "t", runId: run!.id, memberId: "a", runtime: codex, model: "", reasoningEffort: "inherit", codexStreaming: false,
      directory: "/w", additionalDirectories: ["/x"],
    });
    expect(requests[1].prompt).toMatch(/^Task: t\n\nYour member name: B; role: role b\n/);
    const task = ports.state.tasks[0];
    expect(task).toMatchObject({ directory: "/w", businessStatus: "in_progress", messages: [{ role: "user", text: "shown", runId: run!.id }] });
    // An empty former directory is not remembered as the artifact directory.
    expect("legacyArtifactDirectory" in task).toBe(false);
    expect(member_statuses(ports)).toEqual([["a", "running"], ["b", "running"]]);
    expect(commands(ports, "show_run")).toEqual([["t", run!.id]]);
    expect(ports.controls.counter).toBe(1);
  });

  it("refuses a second start while the first is still starting", async () => {
    const ports = fake_ports([team_task("t")]);
    const held = ports.hold_start("a");
    const first = start_task_run(ports, "t", "one", "a");
    await expect(start_task_run(ports, "t", "two", "a")).rejects.toThrow("The previous run is still starting. Please wait.");
    held.resolve();
    await first;
    expect(ports.controls.starting).toBe(false);
  });

  it.each<[string, number, string, string | undefined]>([
    ["two members over the limit", 3, "all", "Up to 3 members can run at once. Wait for another task to finish."],
    ["one member within it", 3, "a", undefined],
  ])("counts running members across tasks: %s", async (_name, limit, recipient, refusal) => {
    const ports = fake_ports([team_task("t"), team_task("other", { runs: [running_run("r0", ["x", "y"])] })], { maxParallel: limit });
    const started = start_task_run(ports, "t", "go", recipient);
    if (refusal === undefined) await expect(started).resolves.toBeDefined();
    else await expect(started).rejects.toThrow(refusal);
  });

  it.each<[string, Parameters<typeof fake_ports>, string, string]>([
    ["a demo task", [[team_task("t", { demo: true })]], "all", "Create a real task first"],
    ["a running task", [[team_task("t", { runs: [running_run("r0", ["a"])] })]], "b", "Wait for the current run to finish, or stop it before sending."],
    ["no recipient", [[team_task("t")]], "nobody", "Select a message recipient"],
    ["a disabled runtime", [[team_task("t")], { runtimes: [{ ...codex, enabled: false }] }], "a", "The runtime for A is disabled. Enable it in Settings."],
    ["a generic runtime without {prompt}", [[team_task("t")], { runtimes: [{ ...codex, adapter: "generic" }] }], "a", "Codex needs a launch argument containing {prompt} in Settings."],
    ["an unlinked model", [[team_task("t", { members: [team_member("a", { modelId: "m" })] })]], "a", "A's model is disabled or not linked to this runtime. Choose another model."],
    ["no directory", [[team_task("t", { directory: "", workingDirectories: [] })], { defaultDirectory: "" }], "a", "Add a working directory to this goal."],
  ])("refuses %s and changes nothing", async (_name, [tasks, settings], recipient, message) => {
    const ports = fake_ports(tasks, settings);
    ports.desktop = false;
    const outside = await start_task_run(ports, "t", "go", recipient).catch((error: Error) => error.message);
    expect(outside).toBe("Open the desktop app to run a local agent; this is a browser preview.");
    const inside = fake_ports(tasks, { ...settings });
    inside.managed_directory = () => Promise.reject("no managed directory");
    const before = inside.state.tasks;
    await expect(start_task_run(inside, "t", "go", recipient)).rejects.toThrow(message === "Add a working directory to this goal." ? "no managed directory" : message);
    expect(inside.state.tasks.map((task) => task.runs.length)).toEqual(before.map((task) => task.runs.length));
    expect(commands(inside, "start_run")).toEqual([]);
    expect(inside.controls.starting).toBe(false);
  });

  it.each<[string, RuntimeConfig, readonly string[], number]>([
    ["a tool that reads its prompt from a connection", codex, ["/w", "/x"], PROMPT_LIMIT_BYTES],
    ["a command-line agent given the prompt as an argument", { ...codex, adapter: "generic", args: ["run", "{prompt}"] }, ["/w"], ARGUMENT_LIMIT_BYTES],
  ])("fits a long conversation into the launch limit for %s", async (_name, runtime, directories, limit) => {
    const said = { id: "r", role: "assistant" as const, text: "x".repeat(10_000_000), createdAt: "2026-01-01T00:00:00.000Z", memberId: "a" };
    const ports = fake_ports([team_task("t", { workingDirectories: directories, messages: [said] })], { runtimes: [runtime] });
    await start_task_run(ports, "t", "Again", "a");
    const [request] = commands(ports, "start_run").map(([sent]) => sent as StartRequest);
    expect(new TextEncoder().encode(request.prompt).length).toBeLessThanOrEqual(limit);
    expect(request.prompt).toMatch(/\[Content exceeded the limit and was truncated\]\nx+\n\nCurrent user instruction:\nAgain$/);
  });

  it("gives a task without directories its managed one", async () => {
    const ports = fake_ports([team_task("t", { directory: "", workingDirectories: [] })], { defaultDirectory: "" });
    await start_task_run(ports, "t", "go", "a");
    expect(ports.state.tasks[0]).toMatchObject({ directory: "/managed/task-t", workingDirectories: ["/managed/task-t"] });
  });

  it("marks only the refused member failed and says so", async () => {
    const ports = fake_ports([team_task("t")]);
    ports.refuse_start.set("b", "Prompt exceeds 1048576 bytes");
    await start_task_run(ports, "t", "go", "all");
    expect(member_statuses(ports)).toEqual([["a", "running"], ["b", "failed"]]);
    expect(member_events(ports)).toEqual([["b", "failed", "Failed to start: Prompt exceeds 1048576 bytes"]]);
    expect(ports.notices).toEqual(["Failed to start Codex: Prompt exceeds 1048576 bytes"]);
  });

  it("marks every member failed when the run could not be saved", async () => {
    const ports = fake_ports([team_task("t")]);
    ports.hold_save().resolve(); // the directory alignment
    ports.fail_save = "disk full";
    await expect(start_task_run(ports, "t", "go", "all")).rejects.toBe("disk full");
    expect(member_statuses(ports)).toEqual([["a", "failed"], ["b", "failed"]]);
    expect(member_events(ports).map(([, kind, text]) => [kind, text])).toEqual([0, 1].map(() =>
      ["failed", "Process not started: could not save run configuration."]));
    expect(commands(ports, "start_run")).toEqual([]);
  });

  it("launches no member of a run stopped before launch", async () => {
    const ports = fake_ports([team_task("t")]);
    ports.hold_save().resolve(); // the directory alignment
    const run_save = ports.hold_save();
    const started = start_task_run(ports, "t", "go", "all");
    await tick();
    const run_id = ports.state.tasks[0].runs.at(-1)?.id;
    expect(run_id).toBeDefined();
    await stop_task_run(ports, "t", run_id!);
    run_save.resolve();
    await started;
    expect(commands(ports, "start_run")).toEqual([]);
    expect(member_events(ports).map(([, kind, text]) => [kind, text])).toEqual([0, 1].map(() =>
      ["stopped", "Canceled before launch; no process was created."]));
    expect(ports.controls.canceled.size).toBe(0);
  });

  it("stops a member launched after its run was stopped", async () => {
    const ports = fake_ports([team_task("t")]);
    const held = ports.hold_start("a");
    const started = start_task_run(ports, "t", "go", "a");
    await tick();
    const run_id = ports.state.tasks[0].runs[0].id;
    await stop_task_run(ports, "t", run_id);
    held.resolve();
    await started;
    expect(commands(ports, "stop_run")).toEqual([[run_id, null], [run_id, "a"]]);
  });
});

describe("steering running members", () => {
  const capable = (member: string, flags: object) => ({
    id: `cap-${member}`, taskId: "t", runId: "r", memberId: member, timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout" as const,
    text: `${JSON.stringify({ type: "runtime.capabilities", capabilities: flags })}\n`,
  });

  it("refuses before any command when a recipient takes no input", async () => {
    const ports = fake_ports([team_task("t", { runs: [running_run("r", ["a", "b"])], events: [capable("a", { steer: true })] })]);
    await expect(steer_running_members(ports, "t", "more", "all")).rejects.toThrow(
      "The selected recipients cannot receive input during a run. Wait for this turn to finish.");
    expect(commands(ports, "steer_run")).toEqual([]);
  });

  it("records only accepted input and reports the members that refused", async () => {
    const events = [capable("a", { steer: true }), capable("b", { followUp: true })];
    const ports = fake_ports([team_task("t", { runs: [running_run("r", ["a", "b"])], events })]);
    ports.refuse_steer.set("b", "turn ended");
    await steer_running_members(ports, "t", "more", "all");
    expect(ports.state.tasks[0].messages.map((message) => [message.memberId, message.text])).toEqual([["a", "more"]]);
    expect(ports.notices).toEqual(["Some members did not accept the message: B: turn ended"]);
    ports.refuse_steer.set("a", "gone");
    await expect(steer_running_members(ports, "t", "again", "all")).rejects.toThrow("A: gone\nB: turn ended");
  });
});
