// @vitest-environment node
import { describe, expect, it } from "vitest";
import { EMPTY_SEND_DRAFT } from "../runs/send_draft";
import { task } from "../test-support/snapshots";
import { SendDrafts } from "./send_drafts";

const shot = { name: "shot.png", path: "/data/shot.png" };
const notes = { name: "notes.md", path: "/data/notes.md" };

describe("the send drafts", () => {
  it("keeps each task's text and files apart, and forgets a draft emptied by hand", () => {
    const drafts = new SendDrafts();
    drafts.set_text("a", "Fix the build");
    expect(drafts.add_attachments("a", [shot, shot, notes])).toBe(2);
    expect(drafts.add_attachments("a", [notes])).toBe(0);
    drafts.set_text("b", "Other task");
    expect(drafts.get("a").text).toBe("Fix the build");
    expect(drafts.get("a").attachments.map((each) => each.path)).toEqual([shot.path, notes.path]);
    expect(drafts.get("b")).toEqual({ text: "Other task", attachments: [] });
    drafts.set_text("b", "");
    expect(drafts.get("b")).toBe(EMPTY_SEND_DRAFT);
    for (const each of drafts.get("a").attachments) drafts.remove_attachment("a", each.id);
    expect(drafts.get("a").attachments).toEqual([]);
  });

  // A send is answered later; what happened to the draft meanwhile decides what stays.
  it.each([
    ["untouched: the text and the sent files go", undefined, [], { text: "", paths: [] }],
    ["edited meanwhile: the edited text stays", "Fix the build, then test", [], { text: "Fix the build, then test", paths: [] }],
    ["a file pasted meanwhile stays", undefined, [notes], { text: "", paths: [notes.path] }],
  ] as const)("once a send went through, %s", (_name, edited, pasted, left) => {
    const drafts = new SendDrafts();
    drafts.set_text("a", "Fix the build");
    drafts.add_attachments("a", [shot]);
    const sent = drafts.get("a");
    if (edited !== undefined) drafts.set_text("a", edited);
    drafts.add_attachments("a", pasted);
    drafts.settle_sent("a", sent);
    const after = drafts.get("a");
    expect({ text: after.text, paths: after.attachments.map((each) => each.path) }).toEqual(left);
  });

  it("drops the draft of a task gone from the workspace, and tells only of real changes", () => {
    const drafts = new SendDrafts();
    let heard = 0;
    drafts.subscribe(() => (heard += 1));
    drafts.set_text("a", "Keep me");
    drafts.set_text("a", "Keep me");
    drafts.set_text("gone", "Lost with its task");
    const tasks = [task("a"), task("b")];
    drafts.keep_tasks(tasks);
    drafts.keep_tasks(tasks);
    expect([drafts.get("a").text, drafts.get("gone"), heard]).toEqual(["Keep me", EMPTY_SEND_DRAFT, 3]);
    // A draft begun after the check is looked at again with the next change.
    drafts.set_text("late", "After its task went");
    drafts.keep_tasks(tasks);
    expect(drafts.get("late")).toBe(EMPTY_SEND_DRAFT);
  });
});
