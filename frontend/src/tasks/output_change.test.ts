// @vitest-environment node
import { describe, expect, test } from "vitest";
import { run_with, snapshot, task } from "../state/test_snapshots";
import { differs_only_in_output, workspace_differs_only_in_output } from "./output_change";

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
