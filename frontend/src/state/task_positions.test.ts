// @vitest-environment node
import { describe, expect, it } from "vitest";
import fc from "fast-check";
import type { TaskRecord } from "./snapshot";
import { task_position } from "./task_positions";
import { task } from "../test-support/snapshots";

// Each step makes a new list from the one before, as the store's changes do.
type Step =
  | { readonly kind: "replace"; readonly at: number; readonly id: string }
  | { readonly kind: "insert"; readonly at: number; readonly id: string }
  | { readonly kind: "remove"; readonly at: number }
  | { readonly kind: "same" };

function next_list(tasks: readonly TaskRecord[], step: Step): readonly TaskRecord[] {
  const copy = tasks.slice();
  const at = tasks.length === 0 ? 0 : ("at" in step ? step.at % tasks.length : 0);
  if (step.kind === "replace" && tasks.length > 0) copy[at] = task(step.id, { title: "changed" });
  if (step.kind === "insert") copy.splice(at, 0, task(step.id));
  if (step.kind === "remove") copy.splice(at, 1);
  return step.kind === "same" ? tasks : copy;
}

describe("task_position", () => {
  it("finds what findIndex finds as lists change, duplicate ids included", () => {
    const id = fc.constantFrom("a", "b", "c", "d");
    const step: fc.Arbitrary<Step> = fc.oneof(
      fc.record({ kind: fc.constant("replace" as const), at: fc.nat(), id }),
      fc.record({ kind: fc.constant("insert" as const), at: fc.nat(), id }),
      fc.record({ kind: fc.constant("remove" as const), at: fc.nat() }),
      fc.constant({ kind: "same" as const }),
    );
    fc.assert(fc.property(fc.array(id, { maxLength: 6 }), fc.array(step, { maxLength: 12 }), (ids, steps) => {
      let tasks: readonly TaskRecord[] = ids.map((each) => task(each));
      for (const each of [{ kind: "same" } as const, ...steps]) {
        tasks = next_list(tasks, each);
        for (const wanted of ["a", "b", "c", "d", "missing"]) {
          expect(task_position(tasks, wanted)).toBe(tasks.findIndex((candidate) => candidate.id === wanted));
        }
      }
    }));
  });
});
