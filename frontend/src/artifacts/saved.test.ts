// @vitest-environment node
import { describe, expect, it } from "vitest";
import { snapshot, task } from "../test-support/snapshots";
import type { Transform, WorkspaceSnapshot } from "../state";
import { record_saved_artifact } from "./saved";
import type { TaskArtifact } from "./types";

const inline: TaskArtifact = {
  id: "[\"t\",\"a:block:1\"]", name: "Response document-1.html", kind: "html", source: "inline", directory: "/w",
  content: "<p/>", runId: "r", memberId: "m", sourceId: "a:block:1", createdAt: "2026-01-01T00:00:01.000Z",
};

async function save(start: WorkspaceSnapshot, task_id: string, path: string): Promise<WorkspaceSnapshot> {
  let current = start;
  await record_saved_artifact(async (transform: Transform) => { current = transform(current); }, task_id, inline, path);
  return current;
}

describe("record_saved_artifact", () => {
  it("stores the record without its content in place of an earlier save of the same artifact", async () => {
    const first = await save(snapshot([task("t", { artifacts: [{ id: "other" }] })]), "t", "/home/me/old.html");
    const second = await save(first, "t", "/page.html");
    expect(second.tasks[0].artifacts).toEqual([
      { id: "other" },
      {
        id: inline.id, name: "page.html", kind: "html", source: "saved", directory: "/", path: "/page.html", runId: "r",
        memberId: "m", sourceId: "a:block:1", createdAt: inline.createdAt,
      },
    ]);
  });

  it("refuses a task that is gone", async () => {
    await expect(save(snapshot([task("t")]), "gone", "/p.html")).rejects.toThrow("Task not found");
  });
});
