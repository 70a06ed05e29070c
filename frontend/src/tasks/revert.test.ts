// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { deep_freeze, type PlanStep, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { goal, snapshot, task } from "../test-support/snapshots";
import { revert_failed_update } from "./revert";
import type { Transform } from "../state";
import { reverting_updates } from "./update_with_revert";

const step = (id: string, extra: Partial<PlanStep> = {}): PlanStep => ({
  id, title: id, instructions: "", kind: "agent", memberIds: [], dependsOn: [], expectedOutput: "", failurePolicy: "halt",
  status: "pending", ...extra,
});

const edit_task = (state: WorkspaceSnapshot, id: string, patch: Partial<TaskRecord>): WorkspaceSnapshot =>
  ({ ...state, tasks: state.tasks.map((t) => t.id === id ? { ...t, ...patch } : t) });

describe("revert_failed_update", () => {
  const before = snapshot([task("a", { priority: "normal" }), task("b"), task("c"), task("d")], {
    goals: [goal("g"), goal("h")], activeTaskId: "a",
  });

  it("puts back what only the failed change touched, keeping later edits", () => {
    let after = edit_task(before, "a", { title: "A", priority: "high", acceptance: "x" });
    after = { ...after, tasks: after.tasks.filter((t) => t.id !== "c"), goals: [{ ...before.goals[0], title: "G2" }, before.goals[1]], activeTaskId: "b" };
    const current = deep_freeze(edit_task(after, "a", { acceptance: "mine", messages: [] }));
    const reverted = revert_failed_update(current, before, after);
    expect(reverted.tasks.map((t) => t.id)).toEqual(["a", "b", "c", "d"]);
    expect(reverted.tasks[0]).toMatchObject({ title: "a", priority: "normal", acceptance: "mine", orchestration: "stopped" });
    expect(reverted.tasks[1]).toBe(current.tasks[1]);
    expect(reverted.tasks[2]).toBe(before.tasks[2]);
    expect(reverted.goals[0]).toBe(before.goals[0]);
    expect(reverted.activeTaskId).toBe("a");
  });

  it.each<[string, string[], string[], string[]]>([
    ["before the next task still there", ["a", "b", "c", "d"], ["a", "d"], ["a", "b", "c", "d"]],
    ["after the nearest earlier one when no later one is left", ["a", "b", "c", "d"], ["a"], ["a", "b", "c", "d"]],
    ["at the end when no neighbour is left", ["a", "b"], ["x"], ["x", "a", "b"]],
  ])("restores removed tasks %s", (_name, ids, left, expected) => {
    const from = snapshot(ids.map((id) => task(id)));
    const to = { ...from, tasks: from.tasks.filter((t) => left.includes(t.id)) };
    const current = left.includes("x") ? { ...to, tasks: [task("x")] } : to;
    expect(revert_failed_update(current, from, to).tasks.map((t) => t.id)).toEqual(expected);
  });

  it("undoes a plan edit step by step", () => {
    const from = snapshot([task("t", { plan: [step("kept"), step("edited"), step("removed")] })]);
    const added = step("added");
    const to = edit_task(from, "t", { plan: [step("kept"), { ...step("edited"), title: "A" }, added, step("also-added")], orchestration: "running" });
    const [, edited, , also] = to.tasks[0].plan ?? [];
    const current = edit_task(to, "t", { plan: [step("kept"), edited, added, { ...also, status: "running" }, step("later")] });
    const plan = revert_failed_update(current, from, to).tasks[0].plan ?? [];
    expect(plan.map((s) => [s.id, s.title, s.status])).toEqual([
      ["kept", "kept", "pending"], ["edited", "edited", "pending"], ["also-added", "also-added", "running"],
      ["later", "later", "pending"], ["removed", "removed", "pending"],
    ]);
    expect(revert_failed_update(current, from, to).tasks[0].orchestration).toBe("stopped");
  });

  it("returns the very snapshot when the change changed nothing", () => {
    expect(revert_failed_update(before, before, before)).toBe(before);
  });

  // B → A, a concurrent edit, then the revert: A's own changes are gone,
  // the concurrent ones stay, and tasks A never touched keep their identity.
  it("restores only the failed change's values (property)", () => {
    const ids = ["t0", "t1", "t2", "t3", "t4", "t5"];
    fc.assert(fc.property(
      fc.subarray(ids), fc.subarray(ids), fc.subarray(ids), fc.option(fc.constantFrom(...ids), { nil: undefined }),
      (failed, retitled, noted, removed) => {
        const b = snapshot(ids.map((id) => task(id, { priority: "normal" })));
        let a = b;
        for (const id of failed) a = edit_task(a, id, { title: `A-${id}`, priority: "high" });
        if (removed !== undefined) a = { ...a, tasks: a.tasks.filter((t) => t.id !== removed) };
        let current = a;
        for (const id of retitled) current = edit_task(current, id, { title: `C-${id}` });
        for (const id of noted) current = edit_task(current, id, { acceptance: `C-${id}` });
        current = deep_freeze(current);
        const result = revert_failed_update(current, b, a);
        expect(result.tasks.map((t) => t.id)).toEqual(ids);
        for (const t of result.tasks) {
          const concurrent = current.tasks.find((c) => c.id === t.id);
          if (concurrent === undefined) {
            expect(t).toBe(b.tasks.find((x) => x.id === t.id));
            continue;
          }
          expect(t.title).toBe(retitled.includes(t.id) ? `C-${t.id}` : t.id);
          expect(t.priority).toBe("normal");
          expect(t.acceptance).toBe(noted.includes(t.id) ? `C-${t.id}` : undefined);
          if (!failed.includes(t.id)) expect(t).toBe(concurrent);
        }
      },
    ));
  });
});

describe("update_with_revert", () => {
  // A store whose saves fail on demand; `update` applies at once.
  function fake_store(state: WorkspaceSnapshot) {
    const store = { state, fail: [] as boolean[] };
    const update = (transform: Transform) => {
      store.state = transform(store.state);
      return store.fail.shift() === true ? Promise.reject(new Error("disk full")) : Promise.resolve();
    };
    return { store, update };
  }
  const start = snapshot([task("a"), task("b")]);

  it("reverts a failed save, passes its error on and counts the change while in flight", async () => {
    const { store, update } = fake_store(start);
    const reports: unknown[] = [];
    const updates = reverting_updates(update, (error) => reports.push(error));
    const counts: number[] = [];
    updates.subscribe(() => counts.push(updates.in_flight()));
    store.fail = [true];
    await expect(updates.update_with_revert((s) => edit_task(s, "a", { title: "A" }))).rejects.toThrow("disk full");
    expect(store.state.tasks[0]).toMatchObject({ title: "a", orchestration: "stopped" });
    expect(counts).toEqual([1, 0]);
    expect(reports).toEqual([]);
  });

  it("reports a failed revert and leaves a refused transform alone", async () => {
    const { store, update } = fake_store(start);
    const reports: unknown[] = [];
    const updates = reverting_updates(update, (error) => reports.push(error));
    store.fail = [true, true];
    await expect(updates.update_with_revert((s) => edit_task(s, "a", { title: "A" }))).rejects.toThrow("disk full");
    expect(reports).toHaveLength(1);
    const refused = updates.update_with_revert(() => {
      throw new Error("refused");
    });
    await expect(refused).rejects.toThrow("refused");
    expect(updates.in_flight()).toBe(0);
  });
});
