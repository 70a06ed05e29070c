import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WorkspaceEntry } from "../../shell/native_records";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../../test-support/fake_ipc";

const entry = (relativePath: string, kind: "file" | "folder" = "file", root = "/w"): WorkspaceEntry => ({
  name: relativePath.split("/").pop()!, path: `${root}/${relativePath}`, relativePath, root, kind,
});
const plan = entry("docs/plan.md");
const src = entry("src", "folder");
const readme = entry("README.md");

let ipc: FakeNativeIpc;
// Each test loads the desktop modules afresh, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });
let own_keys: string[];
let user: ReturnType<typeof userEvent.setup>;

async function mount(directories: string[] = ["/w"]) {
  const [{ WorkspaceReferenceInput }, { render_english }] = await in_native_shell(ipc, () =>
    Promise.all([import("./WorkspaceReferenceInput"), import("../../test-support/render_english")]));
  function Harness() {
    const [value, set_value] = useState("");
    return (
      <WorkspaceReferenceInput aria-label="Message" value={value} onValueChange={set_value} directories={directories}
        onKeyDown={(event) => own_keys.push(event.key)} />
    );
  }
  await render_english(<Harness />);
  // The clock stands still from here: searches start when the test lets time pass.
  vi.useFakeTimers();
  return screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Message" });
}

// Lets the pause before a search pass and its answer arrive.
const settle = (ms = 100) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

// Each option's icon, texts and whether it is highlighted.
const shown = () => screen.queryAllByRole("option").map((option) => [
  option.querySelector(".file-kind-icon")?.getAttribute("data-icon"),
  [...option.querySelectorAll("span:not(.file-kind-icon)")].map((span) => span.textContent).join(" | "),
  option.getAttribute("aria-selected"),
]);
const status = () => screen.queryByRole("status")?.textContent ?? null;

// Testing Library lets a zero-delay timer pass after each user event, and
// moves a fake clock for it only where it finds Jest's.
const jest_clock = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };

beforeEach(() => {
  Object.assign(globalThis, { jest: jest_clock });
  ipc = new FakeNativeIpc();
  own_keys = [];
  // Keys go in at once: the test moves the clock itself.
  user = userEvent.setup({ delay: null });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  Reflect.deleteProperty(globalThis, "jest");
  leave_native_shell();
});

describe("the reference picker", () => {
  it("searches once typing pauses after an @, lists what it finds and closes at a space", async () => {
    ipc.answer("search_workspace_entries", { entries: [src, plan], truncated: true });
    const area = await mount(["/w", "/x/other"]);
    await user.type(area, "see @pl");
    expect(status()).toBe("Finding files…");
    await settle();
    expect(ipc.calls_of("search_workspace_entries")).toEqual([{ directories: ["/w", "/x/other"], query: "pl" }]);
    // Name, the relative path (the root when it is the name) and, with several directories, the root's last segment.
    expect(shown()).toEqual([
      ["folder", "src | /w | w", "true"],
      ["markdown", "plan.md | docs/plan.md | w", "false"],
    ]);
    expect(screen.getByRole("listbox").getAttribute("aria-label")).toBe("Files and folders in working directories");
    expect(screen.getByText("Partial results. Type more of the file name or path.")).toBeTruthy();
    await user.type(area, " ");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each<[string, { entries: WorkspaceEntry[]; truncated: boolean } | string, string[], string]>([
    ["no match", { entries: [], truncated: false }, ["/w"], "No matches. Type more of the path."],
    ["a failed search", "Cannot list /w: Permission denied", ["/w"], "Cannot list /w: Permission denied"],
    ["no working directory", { entries: [plan], truncated: false }, [], "Add a working directory to the goal first."],
  ])("shows %s", async (_case, answer, directories, text) => {
    if (typeof answer === "string") ipc.reject("search_workspace_entries", answer);
    else ipc.answer("search_workspace_entries", answer);
    const area = await mount(directories);
    await user.type(area, "@p");
    await settle();
    expect(status()).toBe(text);
    if (directories.length === 0) expect(ipc.calls).toEqual([]);
  });

  describe("keys", () => {
    beforeEach(() => {
      ipc.answer("search_workspace_entries", { entries: [src, plan, readme], truncated: false });
    });
    const typed = async (keys: string) => {
      const area = await mount();
      await user.type(area, "see @r");
      await settle();
      await user.keyboard(keys);
      return area;
    };

    it.each<[string, string, number]>([
      ["Down moves on", "{ArrowDown}", 1],
      ["Up wraps to the last", "{ArrowUp}", 2],
      ["Down wraps to the first", "{ArrowDown}{ArrowDown}{ArrowDown}", 0],
    ])("%s", async (_case, keys, highlighted) => {
      await typed(keys);
      expect(shown().map(([, , selected]) => selected)).toEqual([0, 1, 2].map((index) => String(index === highlighted)));
      expect(own_keys).toEqual(["s", "e", "e", " ", "@", "r"]);
    });

    it.each<[string, string, string]>([
      ["Enter", "{ArrowDown}{Enter}", 'see @"/w/docs/plan.md" '],
      ["Tab", "{Tab}", 'see @"/w/src" '],
    ])("%s inserts the highlighted path, the caret after it and the focus kept", async (_case, keys, text) => {
      const area = await typed(keys);
      expect(area.value).toBe(text);
      expect(area.selectionStart).toBe(text.length);
      expect(document.activeElement).toBe(area);
      expect(screen.queryByRole("listbox")).toBeNull();
    });

    it("leaves Enter with Control or Shift to the text area's own handler", async () => {
      const area = await typed("{Control>}{Enter}{/Control}");
      expect(area.value).toBe("see @r");
      expect(own_keys.at(-1)).toBe("Enter");
    });

    it("does nothing on Enter while nothing is highlighted", async () => {
      const area = await mount();
      await user.type(area, "see @r{Enter}");
      expect(status()).toBe("Finding files…");
      expect(area.value).toBe("see @r");
      expect(own_keys).not.toContain("Enter");
    });

    it("stays closed after Escape until the text changes", async () => {
      const area = await typed("{Escape}");
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(own_keys).not.toContain("Escape");
      await user.keyboard("{ArrowLeft}{ArrowRight}");
      expect(screen.queryByRole("listbox")).toBeNull();
      await user.type(area, "e");
      await settle();
      expect(shown()).toHaveLength(3);
    });

    it("leaves keys alone while an input method composes", async () => {
      const area = await typed("{Shift}");
      fireEvent.keyDown(area, { key: "Enter", isComposing: true });
      fireEvent.keyDown(area, { key: "ArrowDown", keyCode: 229 });
      expect(area.value).toBe("see @r");
      expect(shown()[0][2]).toBe("true");
    });
  });

  it("never lets an older, slower answer replace a newer list, and searches at most twice for ten quick keys", async () => {
    const first = ipc.defer("search_workspace_entries");
    const second = ipc.defer("search_workspace_entries");
    const area = await mount();
    await user.type(area, "@p");
    await settle();
    expect(await first.called).toEqual({ directories: ["/w"], query: "p" });
    await user.type(area, "l");
    await settle();
    expect(await second.called).toEqual({ directories: ["/w"], query: "pl" });
    second.resolve({ entries: [plan], truncated: false });
    await settle(0);
    first.resolve({ entries: [readme, src], truncated: false });
    await settle(0);
    expect(shown()).toEqual([["markdown", "plan.md | docs/plan.md", "true"]]);

    ipc.answer("search_workspace_entries", { entries: [plan], truncated: false });
    const before = ipc.calls_of("search_workspace_entries").length;
    for (const key of "anmdocspla") {
      await user.keyboard(key);
      await settle(30);
    }
    await settle(300);
    expect(ipc.calls_of("search_workspace_entries").length - before).toBeLessThanOrEqual(2);
  });
});
