import { act, cleanup, configure, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TaskArtifact } from "../../artifacts";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../../test-support/fake_ipc";
import { png_data_url } from "../../test-support/image_headers";

// The PDF view has tests of its own; here it shows what it was handed.
vi.mock("./LazyArtifactPdf", () => ({
  LazyArtifactPdf: (props: Record<string, unknown>) => <output aria-label="PDF view">{JSON.stringify(props)}</output>,
}));

// A preview's answer, its lazily loaded view and the clipboard's reply are
// waited for: on a loaded machine each may take seconds.
configure({ asyncUtilTimeout: 15_000 });

const MiB = 1_048_576;
let ipc: FakeNativeIpc;
// Each test loads the desktop modules afresh, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

async function load() {
  const [{ ArtifactPreview, EmptyArtifactPreview }, { render_english }] = await in_native_shell(ipc, () => Promise.all([
    import("./ArtifactPreview"), import("../../test-support/render_english"),
  ]));
  return { ArtifactPreview, EmptyArtifactPreview, render_english };
}

const file = (name: string, extra: Partial<TaskArtifact> = {}): TaskArtifact => ({
  id: JSON.stringify(["t", "r", `/run/${name}`]), name, kind: "file", source: "reply", directory: "/run", path: name,
  sourceId: "m1", createdAt: "2026-01-01T00:00:00.000Z", ...extra,
});
const reads = () => ipc.calls.filter((call) => call.command === "read_artifact").map((call) => call.args);

beforeEach(() => {
  ipc = new FakeNativeIpc();
});
afterEach(() => {
  cleanup();
  leave_native_shell();
});

describe("the artifact preview", () => {
  it("asks before reading a file over 500 MB, and again after another artifact was shown", async () => {
    ipc.answer("read_artifact", (args: unknown) => {
      const { path, allowLarge } = args as { path: string; allowLarge: boolean };
      if (path === "big.log" && !allowLarge) return { path, tooLarge: true, bytes: 600 * MiB };
      return { path, content: `text of ${path}`, bytes: 10 };
    });
    const { ArtifactPreview, render_english } = await load();
    const big = file("big.log", { kind: "text" });
    const view = await render_english(<ArtifactPreview artifact={big} />);
    await screen.findByText("This file is 600 MB, above the 500 MB automatic preview limit.");
    expect(screen.queryByText("text of big.log")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open anyway" }));
    await screen.findByText("text of big.log");
    view.rerender(<ArtifactPreview artifact={file("small.txt", { kind: "text" })} />);
    await screen.findByText("text of small.txt");
    view.rerender(<ArtifactPreview artifact={big} />);
    await screen.findByText("This file is 600 MB, above the 500 MB automatic preview limit.");
    expect(reads().map((args) => (args as { allowLarge: boolean }).allowLarge)).toEqual([false, true, false, false]);
  });

  it("drops an answer for an artifact no longer shown", async () => {
    const late = ipc.defer("read_artifact");
    const { ArtifactPreview, render_english } = await load();
    const view = await render_english(<ArtifactPreview artifact={file("first.txt", { kind: "text" })} />);
    await late.called;
    expect(screen.getByText("Reading file…")).toBeTruthy();
    ipc.answer("read_artifact", { path: "second.txt", content: "second text", bytes: 11 });
    view.rerender(<ArtifactPreview artifact={file("second.txt", { kind: "text" })} />);
    await screen.findByText("second text");
    await act(async () => late.resolve({ path: "first.txt", content: "first text", bytes: 10 }));
    expect(screen.queryByText("first text")).toBeNull();
    expect(screen.getByText("second text")).toBeTruthy();
  });

  it("renders a Markdown file and shows its text in the source view; a refresh says when, a failed one keeps the text", async () => {
    ipc.answer("read_artifact", { path: "notes.md", content: "# Notes\n\nSome *words*.", bytes: 22 });
    const { ArtifactPreview, render_english } = await load();
    await render_english(<ArtifactPreview artifact={file("notes.md", { kind: "markdown" })} />);
    // The Markdown renderer is a chunk of its own, slow to load on a busy machine.
    expect((await screen.findByRole("heading", { name: "Notes" }, { timeout: 15_000 })).tagName).toBe("H1");
    expect(screen.getByText("Local file · Showing current content on disk")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Source" }));
    expect(screen.getByText(/# Notes\s+Some \*words\*\./).tagName).toBe("PRE");

    fireEvent.click(screen.getByRole("button", { name: "Refresh file" }));
    await screen.findByText(/^Refreshed · \d\d:\d\d:\d\d$/);
    ipc.reject("read_artifact", "Error: The file does not exist or cannot be accessed. It may have been moved or deleted.");
    fireEvent.click(screen.getByRole("button", { name: "Refresh file" }));
    await screen.findByText("Refresh failed; showing the previously loaded content: "
      + "The file does not exist or cannot be accessed. It may have been moved or deleted.");
    expect(screen.getByText(/# Notes/)).toBeTruthy();
  });

  it("shows local HTML inert in a fully sandboxed frame and a web page in a frame that may run scripts", async () => {
    ipc.answer("read_artifact", { path: "page.html", content: `<a href="http://127.0.0.1:9/">x</a><script>go()</script>`, bytes: 40 });
    const { ArtifactPreview, render_english } = await load();
    const view = await render_english(<ArtifactPreview artifact={file("page.html", { kind: "html" })} />);
    const html = await screen.findByTitle("page.html HTML preview");
    expect([html.getAttribute("sandbox"), html.getAttribute("referrerpolicy")]).toEqual(["", "no-referrer"]);
    expect(html.getAttribute("srcdoc")).toMatch(/^<!doctype html>\n<html><head><meta http-equiv="Content-Security-Policy"/);
    expect(html.getAttribute("srcdoc")).not.toMatch(/href|script/);
    expect(screen.getByText("Static HTML preview · Open with a system app to view scripts and external resources")).toBeTruthy();

    const web: TaskArtifact = { ...file("example.com"), kind: "web", url: "HTTPS://Example.com", path: undefined };
    view.rerender(<ArtifactPreview artifact={web} />);
    const frame = screen.getByTitle("example.com web preview");
    expect([frame.getAttribute("src"), frame.getAttribute("sandbox"), frame.getAttribute("referrerpolicy")])
      .toEqual(["https://example.com/", "allow-scripts allow-forms", "no-referrer"]);
    expect(screen.queryByRole("button", { name: "Source" })).toBeNull();
    view.rerender(<ArtifactPreview artifact={{ ...web, url: "javascript:alert(1)" }} />);
    await screen.findByText("This web link is invalid.");
    expect(screen.queryByTitle("example.com web preview")).toBeNull();
  });

  it("saves inline content and records where, saying so when the record fails", async () => {
    ipc.answer("save_artifact", "/home/me/report.md");
    const { ArtifactPreview, render_english } = await load();
    const saved = vi.fn<(artifact: TaskArtifact, path: string) => Promise<void>>().mockResolvedValueOnce(undefined)
      .mockRejectedValueOnce(new Error("busy"));
    const inline: TaskArtifact = { ...file("report.md", { kind: "markdown", content: "# Report", source: "inline" }), path: undefined };
    await render_english(<ArtifactPreview artifact={inline} onSaved={saved} />);
    expect(screen.getByText("Content is saved in the task reply and can be saved as a local file")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save as" }));
    await screen.findByText("File saved");
    expect(saved).toHaveBeenCalledWith(inline, "/home/me/report.md");
    expect(ipc.calls.find((call) => call.command === "save_artifact")?.args).toEqual({ name: "report.md", content: "# Report" });
    fireEvent.click(screen.getByRole("button", { name: "Save as" }));
    await screen.findByText("File saved to /home/me/report.md, but the artifact record could not be saved. Try again.");
    expect(screen.queryByText("File saved")).toBeNull();
  });

  it.each([
    ["a PDF", "doc.pdf", "Copy file path", "/run/doc.pdf"],
    ["an image", "/abs/shot.png", "Copy file path", "/abs/shot.png"],
    ["a text file", "a.txt", "Copy file content", "hello"],
  ])("copies what fits %s", async (_name, path, label, copied) => {
    const writes: string[] = [];
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async (text: string) => void writes.push(text) } });
    ipc.answer("read_artifact", { path, content: "hello", bytes: 5, pdf: path.endsWith(".pdf") || undefined, imageDataUrl: path.endsWith(".png") ? png_data_url(1, 1) : undefined });
    const { ArtifactPreview, render_english } = await load();
    await render_english(<ArtifactPreview artifact={file(path.slice(path.lastIndexOf("/") + 1), { path })} />);
    await waitFor(() => expect(reads()).toHaveLength(1));
    if (path.endsWith(".pdf")) {
      expect(JSON.parse((await screen.findByRole("status", { name: "PDF view" })).textContent ?? ""))
        .toEqual({ directory: "/run", path, bytes: 5, allowLarge: false, revision: 1 });
    }
    fireEvent.click(await screen.findByRole("button", { name: label }));
    await screen.findByText("Copied");
    expect(writes).toEqual([copied]);
    vi.unstubAllGlobals();
  });

  it.each([
    ["declares more pixels than may be drawn", png_data_url(20000, 20000), "Image is too large to display: 20000 × 20000 pixels, above the limit of 50 million pixels."],
    ["has no header to read", "data:image/png;base64,iVBORw0KGgo=", "Image could not be decoded. The file may be damaged or unsupported."],
  ])("shows no image that %s, with Reload", async (_name, url, message) => {
    ipc.answer("read_artifact", { path: "/abs/bomb.png", content: "", bytes: 5, imageDataUrl: url });
    const { ArtifactPreview, render_english } = await load();
    await render_english(<ArtifactPreview artifact={file("bomb.png", { path: "/abs/bomb.png" })} />);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(document.querySelector("img")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(reads()).toHaveLength(2));
  });

  it("opens a typed address once it passes the link check, and follows the shown page", async () => {
    const user = userEvent.setup();
    const { ArtifactPreview, EmptyArtifactPreview, render_english } = await load();
    const opened = vi.fn<(url: string) => void>();
    const view = await render_english(<EmptyArtifactPreview onOpenUrl={opened} />);
    expect(screen.getByText("Select an artifact or enter a web URL to preview")).toBeTruthy();
    const field = screen.getByRole("textbox", { name: "Enter web URL" });
    const submit = screen.getByRole("button", { name: "Open web preview" });
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    await user.type(field, "ftp://example.com{Enter}");
    await screen.findByText("Enter a valid HTTP or HTTPS web address.");
    await user.type(field, "x");
    expect(screen.queryByText("Enter a valid HTTP or HTTPS web address.")).toBeNull();
    await user.clear(field);
    await user.type(field, "  http://Example.com/a?q=é  {Enter}");
    expect(opened).toHaveBeenCalledWith("http://example.com/a?q=%C3%A9");
    const web: TaskArtifact = { ...file("example.com"), kind: "web", url: "https://example.org/x", path: undefined };
    view.rerender(<ArtifactPreview artifact={web} onOpenUrl={opened} />);
    expect(screen.getByRole<HTMLInputElement>("textbox", { name: "Enter web URL" }).value).toBe("https://example.org/x");
  });
});
