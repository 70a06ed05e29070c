// @vitest-environment node
import { describe, expect, it } from "vitest";
import { run_member, task_record, task_run } from "../test-support/event_fixtures";
import { create_goal } from "../goals";
import { fake_ports, type FakePorts } from "../test-support/run_ports";
import type { Goal, MemberRunStatus, TaskRecord } from "../state";
import { ASSISTANT_TEXTS } from "./messages";
import { with_assistant } from "./records";
import { block, clarify } from "../test-support/assistant_replies";
import { apply_finished_replies, recover_assistant_history } from "./watchers";

const goal: Goal = with_assistant(
  { ...create_goal({ title: "Ship" }, { now: "2025-03-01T10:00:00.000Z" }), id: "g" }, { taskId: "t", requestPhase: "clarify" },
);

function ports_with(status: MemberRunStatus, extra: Partial<TaskRecord> = {}): FakePorts {
  const run = { ...task_run("r", [run_member("m", "codex", status)]), context: { goal, task: { title: "", acceptance: "", businessStatus: "todo" as const, requirementsVersion: 0 } } };
  const task = task_record("t", [run], {
    kind: "goal_assistant", goalId: "g", ...extra,
    messages: [{ id: "a", role: "assistant", text: block(clarify({ draft: null })), createdAt: "", runId: "r", memberId: "m" }],
  });
  const ports = fake_ports([task]);
  ports.state = { ...ports.state, goals: [goal] };
  return ports;
}

describe("the assistant's watchers", () => {
  it("recovers a pending history once per run, and records a failure on the goal", async () => {
    const ports = ports_with("completed", { historyPending: true });
    const asked: string[] = [];
    ports.ensure_task_ready = (task_id) => {
      asked.push(task_id);
      return Promise.reject(new Error("trace unreadable"));
    };
    const tried = new Set<string>();
    await Promise.all(recover_assistant_history(ports, tried));
    await Promise.all(recover_assistant_history(ports, tried));
    expect(asked).toEqual(["t"]);
    expect(ports.notices).toEqual(["trace unreadable"]);
    expect(ports.state.goals[0].assistant?.error).toBe(ASSISTANT_TEXTS.history_failed.en);
    // Nothing is applied while the history is pending.
    expect(apply_finished_replies(ports, new Set())).toEqual([]);
  });

  it("applies a finished reply while everything is saved, one application per run at a time", async () => {
    const ports = ports_with("completed");
    let saved = false;
    ports.saved = () => saved;
    const applying = new Set<string>();
    expect(apply_finished_replies(ports, applying)).toEqual([]);
    saved = true;
    const held = ports.hold_save();
    const first = apply_finished_replies(ports, applying);
    expect(first).toHaveLength(1);
    expect(apply_finished_replies(ports, applying)).toEqual([]);
    held.resolve();
    await Promise.all(first);
    expect(ports.state.goals[0].assistant).toMatchObject({ processedRunId: "r" });
    expect(apply_finished_replies(ports, applying)).toEqual([]);
  });

  it("tries a run again after a failed save, and leaves unfinished runs alone", async () => {
    const ports = ports_with("completed");
    ports.fail_save = "disk full";
    const applying = new Set<string>();
    await Promise.all(apply_finished_replies(ports, applying));
    expect(ports.notices).toEqual(["disk full"]);
    expect(applying.size).toBe(0);
    for (const status of ["running", "failed", "stopped"] as const) expect(apply_finished_replies(ports_with(status), applying)).toEqual([]);
  });

  it("sees a change of the assistant's task between two looks at the same goals, wherever the task moves", () => {
    const ports = ports_with("running");
    const goals = ports.state.goals;
    const applying = new Set<string>();
    expect(apply_finished_replies(ports, applying)).toEqual([]);
    const finished = ports_with("completed").state.tasks[0];
    const other = task_record("other", []);
    // The other task's change, the assistant's task finishing, its task gone and back at another place.
    for (const tasks of [[ports.state.tasks[0], other], [finished, other], [other], [other, finished]]) {
      ports.state = { ...ports.state, goals, tasks };
      const applied = apply_finished_replies(ports, applying);
      expect(applied).toHaveLength(tasks.includes(finished) ? 1 : 0);
      applying.clear();
    }
  });
});

