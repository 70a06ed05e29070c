// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { with_task, type WorkspaceSnapshot } from "../state";
import { run_with, snapshot, task } from "../test-support/snapshots";
import { differs_only_in_output, workspace_differs_only_in_output, workspace_differs_only_in_output_since } from "./output_change";

describe("a change that only adds output", () => {
  const base = task("t", { title: "T", runs: [run_with("r", ["running"])] });
  // The same number of fields, one of them another.
  const swapped = Object.fromEntries(Object.entries({ ...base, deadline: "2026-02-01" }).filter(([key]) => key !== "title")) as unknown as typeof base;
  test.each([
    ["new events and messages", { ...base, events: [], messages: [] }, true],
    ["a run's member moved on", { ...base, runs: [run_with("r", ["completed"])] }, false],
    ["a field added", { ...base, deadline: "2026-02-01" }, false],
    ["a field swapped for another", swapped, false],
  ])("%s", (_name, after, expected) => {
    expect(differs_only_in_output(base, after)).toBe(expected);
  });
});

describe("a workspace change that only adds output", () => {
  const [a, b] = [task("a"), task("b")];
  const base = snapshot([a, b]);
  test.each([
    ["one task's events", { ...base, tasks: [a, { ...b, events: [] }] }, true],
    ["a task renamed", { ...base, tasks: [a, { ...b, title: "B" }] }, false],
    ["tasks reordered", { ...base, tasks: [b, a] }, false],
    ["a task added", { ...base, tasks: [a, b, task("c")] }, false],
    ["another task active", { ...base, activeTaskId: "b" }, false],
  ])("%s", (_name, after, expected) => {
    expect(workspace_differs_only_in_output(base, after)).toBe(expected);
  });
});

describe("a workspace change compared from the one before it", () => {
  // Steps a live stream and the page's own edits make, each from the workspace before.
  type Step = { readonly kind: "output" | "rename" | "insert" | "activate"; readonly at: number };
  const apply_step = (current: WorkspaceSnapshot, { kind, at }: Step): WorkspaceSnapshot => {
    const id = current.tasks[at % current.tasks.length].id;
    if (kind === "output") return with_task(current, id, (each) => ({ ...each, events: [...each.events] }));
    if (kind === "rename") return with_task(current, id, (each) => ({ ...each, title: `${each.title}!` }));
    if (kind === "insert") return { ...current, tasks: [task(`n${current.tasks.length}`), ...current.tasks] };
    return { ...current, activeTaskId: id };
  };

  test("agrees with comparing the whole workspace", () => {
    const step = fc.record({ kind: fc.constantFrom("output" as const, "output" as const, "rename" as const, "insert" as const, "activate" as const), at: fc.nat() });
    fc.assert(fc.property(fc.array(step, { maxLength: 12 }), (steps) => {
      const before = snapshot([task("a"), task("b"), task("c")]);
      let between = before;
      for (const each of steps) {
        const after = apply_step(between, each);
        const whole = workspace_differs_only_in_output(before, after);
        if (workspace_differs_only_in_output(before, between)) expect(workspace_differs_only_in_output_since(before, between, after)).toBe(whole);
        between = after;
      }
    }));
  });
});
