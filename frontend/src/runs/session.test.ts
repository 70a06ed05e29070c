// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeConfig, type TaskMember, type TaskRun } from "../state";
import { runtime, task } from "../test-support/snapshots";
import { find_reusable_session } from "./session";

const member: TaskMember = { id: "m", name: "Ada", role: "Coder", runtimeId: "codex", modelId: "" };
const codex = runtime("codex", { args: ["--a"], permissions: { codex: { sandbox: "read-only", network: "inherit", additionalDirectories: [] } } });

function past_run(extra: Partial<TaskRun> = {}, launch: RuntimeConfig = codex, model = "m1"): TaskRun {
  return {
    id: "r1", createdAt: "", directory: "/w", workingDirectories: ["/w", "/x"], prompt: "", ...extra,
    members: [{ ...member, runtime: launch, model, sessionId: "s-1", status: "completed" }],
  };
}

describe("session reuse", () => {
  it.each<[string, TaskRun[], RuntimeConfig, string | undefined]>([
    ["same launch and places", [past_run()], codex, "s-1"],
    ["another model keeps the session", [past_run({}, codex, "m2")], codex, "s-1"],
    ["a trailing slash is the same directory", [past_run({ directory: "/w/", workingDirectories: ["/w/", "/x//"] })], codex, "s-1"],
    ["a changed argument", [past_run()], { ...codex, args: ["--b"] }, undefined],
    ["a changed permission profile", [past_run()], { ...codex, permissions: { codex: { sandbox: "workspace-write", network: "inherit", additionalDirectories: [] } } }, undefined],
    ["another executable", [past_run()], { ...codex, executable: "/bin/other" }, undefined],
    ["another directory", [past_run({ directory: "/v", workingDirectories: ["/v", "/x"] })], codex, undefined],
    ["another directory list", [past_run({ workingDirectories: ["/w"] })], codex, undefined],
    ["a generic runtime never resumes", [past_run({}, { ...codex, adapter: "generic" })], { ...codex, adapter: "generic" }, undefined],
    ["only the latest run with the member counts", [past_run(), past_run({ id: "r2", directory: "/v" })], codex, undefined],
    ["runs without the member are passed over", [past_run(), { ...past_run({ id: "r2" }), members: [] }], codex, "s-1"],
    ["no earlier run", [], codex, undefined],
  ])("%s", (_name, runs, launch, expected) => {
    const current = deep_freeze(task("t", { directory: "/w", workingDirectories: ["/w", "/x"], runs }));
    expect(find_reusable_session(current, member, launch)).toBe(expected);
  });

  it("prefers the session the run reported over the stored one", () => {
    const run = past_run();
    const reported = {
      id: "e1", taskId: "t", runId: "r1", memberId: "m", timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout" as const,
      text: `${JSON.stringify({ type: "thread.started", thread_id: "s-2" })}\n`,
    };
    const current = deep_freeze(task("t", { directory: "/w", workingDirectories: ["/w", "/x"], runs: [run], events: [reported] }));
    expect(find_reusable_session(current, member, codex)).toBe("s-2");
  });
});
