// @vitest-environment node
import { expect, test } from "vitest";
import type { TaskArtifact } from "../../artifacts";
import { artifacts_by_parts } from "./artifact_rows";

test.each([
  // [the parts of one reply, the source ids of the artifacts found, in the list's order]
  [["p1"], ["p1", "p1:block:2", "p1:block:10"]],
  [["p10"], ["p10:block:1"]],
  [["p2", "p1"], ["p1", "p1:block:2", "p2", "p1:block:10"]],
  [["x:block:y"], ["x:block:y:block:1"]],
  [["x"], ["x:block:y:block:1"]],
  [["none"], []],
])("the artifacts of the parts %j", (parts, found) => {
  const artifacts = ["p1", "p1:block:2", "p10:block:1", "p2", "p1:block:10", "x:block:y:block:1"]
    .map((sourceId) => ({ sourceId }) as TaskArtifact);
  expect(artifacts_by_parts(artifacts)(parts).map((artifact) => artifact.sourceId)).toEqual(found);
});
