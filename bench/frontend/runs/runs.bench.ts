// Run start and orchestration on large workspaces.
// - `build_member_prompt` of a task with 5,000 messages (a new session, so the
//   whole conversation goes in) against one join of the same texts. Aim: at
//   most 3x the join and under 20 ms.
// - One `advance_orchestration` pass over 500 tasks, 50 of them with a running
//   orchestration whose steps wait, 5,000 run members in all, against one walk
//   counting the running members. Aim: at most 3x the walk.
//
// Run: cd frontend && npm run bench -- runs

import { bench, describe } from "vitest";
import { advance_orchestration } from "../../../frontend/src/orchestration";
import { build_member_prompt, RunControls, type RunPorts } from "../../../frontend/src/runs";
import { running_member_count } from "../../../frontend/src/runs/start_task_run";
import { deep_freeze, type ChatMessage, type PlanStep, type TaskMember, type TaskRecord, type TaskRun } from "../../../frontend/src/state";
import { snapshot, task } from "../../../frontend/src/test-support/snapshots";

const member: TaskMember = { id: "m0", name: "Ada", role: "Coder", runtimeId: "codex", modelId: "" };
const messages: ChatMessage[] = Array.from({ length: 5000 }, (_, index) => ({
  id: `msg-${index}`, role: index % 2 === 0 ? "user" : "assistant", createdAt: "2026-01-01T00:00:00.000Z",
  ...(index % 2 === 1 ? { memberId: "m0" } : {}),
  text: `Message ${index}: a paragraph of the conversation about the change, long enough to look like a real reply.`,
}));
const talkative = deep_freeze(task("t", { title: "Big", directory: "/w", workingDirectories: ["/w"], members: [member], messages }));

describe("member prompt, 5,000 messages", () => {
  bench("build_member_prompt", () => {
    build_member_prompt(talkative, "Go on", member, false);
  });
  bench("baseline: one join of the texts", () => {
    messages.map((message) => message.text).join("\n\n");
  });
});

const step = (id: string, member_id: string): PlanStep => ({
  id, title: id, instructions: "", kind: "agent", memberIds: [member_id], dependsOn: [], expectedOutput: "",
  failurePolicy: "halt", status: "pending",
});

function busy_run(task_id: string, count: number): TaskRun {
  return {
    id: `${task_id}-run`, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "",
    members: Array.from({ length: count }, (_, index) => ({
      ...member, id: `m${index}`, runtime: { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" },
      model: "", status: index < 2 ? "running" : "completed",
    })),
  };
}

// Every orchestrated task's steps wait for its own busy member, so the pass
// visits every task and starts nothing.
const tasks: TaskRecord[] = Array.from({ length: 500 }, (_, index) => task(`t${index}`, {
  runs: [busy_run(`t${index}`, 10)],
  ...(index % 10 === 0 ? { orchestration: "running" as const, plan: [step(`t${index}-a`, "m0"), step(`t${index}-b`, "m1")] } : {}),
}));
const workspace = snapshot(tasks, { settings: { runtimes: [], models: [], maxParallel: 10_000 } });
const never = () => Promise.reject(new Error("nothing starts in this benchmark"));
const ports: RunPorts = {
  controls: new RunControls(), desktop: true, snapshot: () => workspace, update: never, ensure_task_ready: never,
  language: () => "en", active_task_id: () => undefined, show_run: () => undefined, notice: () => undefined,
  start_run: never, stop_run: never, steer_run: never, respond_runtime_permission: never, managed_directory: never,
  update_with_revert: never, saved: () => true,
};

describe("orchestration pass, 500 tasks and 5,000 run members", () => {
  bench("advance_orchestration", async () => {
    await advance_orchestration(ports);
  });
  bench("baseline: one walk counting running members", () => {
    running_member_count(workspace);
  });
});
