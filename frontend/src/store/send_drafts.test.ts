// @vitest-environment node
import { describe, expect, it } from "vitest";
import { EMPTY_SEND_DRAFT, type SendDraft } from "../runs/send_draft";
import { deferred } from "../test-support/storage";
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
    expect(drafts.get("b")).toEqual({ ...EMPTY_SEND_DRAFT, text: "Other task" });
    drafts.set_text("b", "");
    expect(drafts.get("b")).toBe(EMPTY_SEND_DRAFT);
    for (const each of drafts.get("a").attachments) drafts.remove_attachment("a", each.id);
    expect(drafts.get("a").attachments).toEqual([]);
  });

  // A send is answered later; what happened to the draft meanwhile decides what stays.
  it.each([
    ["untouched: the text and the sent files go", undefined, [], { text: "", paths: [], added: 0 }],
    ["edited meanwhile: the edited text stays", "Fix the build, then test", [], { text: "Fix the build, then test", paths: [], added: 0 }],
    ["a file pasted meanwhile stays, told as added", undefined, [notes], { text: "", paths: [notes.path], added: 1 }],
  ] as const)("once a send went through, %s", async (_name, edited, pasted, left) => {
    const drafts = new SendDrafts();
    drafts.set_text("a", "Fix the build");
    drafts.add_attachments("a", [shot]);
    const answer = deferred();
    const sending = drafts.send("a", () => answer.promise, String);
    if (edited !== undefined) drafts.set_text("a", edited);
    drafts.add_attachments("a", pasted);
    answer.resolve();
    expect(await sending).toBe(true);
    const after = drafts.get("a");
    expect({ text: after.text, paths: after.attachments.map((each) => each.path), added: after.added, sending: after.sending })
      .toEqual({ ...left, sending: false });
  });

  // The box that pressed Send may be gone and drawn again before the answer.
  it("holds a send under way against a second press, and keeps what a failed send carried with its failure", async () => {
    const drafts = new SendDrafts();
    drafts.set_text("a", "Fix the build");
    drafts.add_attachments("a", [shot]);
    const delivered: string[] = [];
    const answer = deferred();
    const deliver = (sent: SendDraft) => (delivered.push(sent.text), answer.promise);
    const first = drafts.send("a", deliver, (failure) => `failed: ${String(failure)}`);
    expect(drafts.get("a").sending).toBe(true);
    expect(await drafts.send("a", deliver, String)).toBe(false);
    answer.reject("no answer");
    expect(await first).toBe(false);
    const after = drafts.get("a");
    expect([delivered, after.text, after.attachments.length, after.sending, after.error])
      .toEqual([["Fix the build"], "Fix the build", 1, false, "failed: no answer"]);
    // A new send clears the failure; dismissing it leaves the text.
    const again = deferred();
    const second = drafts.send("a", () => again.promise, String);
    expect(drafts.get("a").error).toBe("");
    again.reject("still no answer");
    await second;
    drafts.dismiss_error("a");
    expect([drafts.get("a").error, drafts.get("a").text]).toEqual(["", "Fix the build"]);
  });

  it("counts a paste until its files are in, and keeps its failure", async () => {
    const drafts = new SendDrafts();
    const read = deferred<typeof shot[]>();
    const pasting = drafts.paste("a", () => read.promise, (found) => {
      // Taken while the paste still counts.
      expect(drafts.get("a").pastes).toBe(1);
      drafts.add_attachments("a", found);
    }, String);
    expect(drafts.get("a").pastes).toBe(1);
    read.resolve([shot]);
    await pasting;
    expect([drafts.get("a").pastes, drafts.get("a").attachments.length]).toEqual([0, 1]);
    await drafts.paste("a", () => Promise.reject(new Error("clipboard gone")), () => undefined, (failure) => (failure as Error).message);
    expect([drafts.get("a").pastes, drafts.get("a").error]).toEqual([0, "clipboard gone"]);
  });

  it("keeps a recipient chosen for a task, and forgets one set back to all members", () => {
    const drafts = new SendDrafts();
    drafts.set_recipient("a", "member-2");
    drafts.keep_tasks([task("a")]);
    expect([drafts.get("a").recipient, drafts.get("b").recipient]).toEqual(["member-2", "all"]);
    drafts.set_recipient("a", "all");
    expect(drafts.get("a")).toBe(EMPTY_SEND_DRAFT);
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
