import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../../test-support/fake_ipc";
import { png_data_url } from "../../test-support/image_headers";

// Observers as the page made them; a test says when their element comes near.
class FakeIntersectionObserver {
  static made: FakeIntersectionObserver[] = [];
  readonly targets: Element[] = [];
  constructor(private readonly report: IntersectionObserverCallback, readonly options: IntersectionObserverInit) {
    FakeIntersectionObserver.made.push(this);
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  disconnect() {
    this.targets.length = 0;
  }
  come_near() {
    const entries = this.targets.map((target) => ({ target, isIntersecting: true }) as unknown as IntersectionObserverEntry);
    this.report(entries, this as unknown as IntersectionObserver);
  }
}

const pixel = png_data_url(1, 1);
let ipc: FakeNativeIpc;
// Each test loads the desktop modules afresh, slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

async function load() {
  return in_native_shell(ipc, () => Promise.all([
    import("./UserMessageBody"), import("./AttachmentThumbnail"), import("../../test-support/render_english"),
    import("../../test-support/render_in_language"),
  ]));
}

const message = (text: string, lines: string[], header = "Attachments (local file paths):") =>
  [text, "", header, ...lines].join("\n");

beforeEach(() => {
  ipc = new FakeNativeIpc();
  FakeIntersectionObserver.made = [];
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  leave_native_shell();
});

describe("a user message", () => {
  it("shows its text, image thumbnails and file chips", async () => {
    ipc.answer("read_attachment_image", pixel);
    const [{ UserMessageBody }, , { render_english }] = await load();
    const { container } = await render_english(<UserMessageBody text={message("Look at these", [
      '- "shot.png": "/tmp/shot.png"', '- "notes \\"v2\\".pdf": "/w/notes.pdf"',
    ])} />);
    expect(container.querySelector(".user-message-text")?.textContent).toBe("Look at these");
    expect(screen.getByRole("list").getAttribute("aria-label")).toBe("Message attachments");
    const chip = container.querySelector(".attachment-chip")!;
    expect(chip.textContent).toContain('notes "v2".pdf');
    expect(chip.getAttribute("title")).toBe('notes "v2".pdf\n/w/notes.pdf');
    expect(chip.querySelector(".file-kind-icon")?.getAttribute("aria-label")).toBe("PDF");
    // Without an observer the image is read at once.
    expect(await screen.findByRole("img", { name: "shot.png" })).toBeTruthy();
    expect(ipc.calls_of("read_attachment_image")).toEqual([{ path: "/tmp/shot.png" }]);
  });

  it("shows a paragraph with a relative path as written, header included", async () => {
    const [{ UserMessageBody }, , { render_english }] = await load();
    const text = message("Look", ['- "shot.png": "tmp/shot.png"']);
    const { container } = await render_english(<UserMessageBody text={text} />);
    expect(container.querySelector(".user-message-text")?.textContent).toBe(text);
    expect(container.querySelector(".message-attachments")).toBeNull();
  });

  it("speaks the interface language", async () => {
    ipc.reject("read_attachment_image", "The image does not exist or cannot be accessed. It may have been moved or deleted.");
    const [{ UserMessageBody }, , , { render_in_language, leftover_english }] = await load();
    const view = render_in_language(<UserMessageBody text={message("", ['- "a.png": "/a.png"'], "附件（本地文件路径）：")} />, "zh");
    await screen.findByText("图片预览不可用");
    expect(leftover_english(view.container, ["a.png", "/a.png"]).filter((text) => !text.startsWith("title="))).toEqual([]);
  });
});

describe("an image thumbnail", () => {
  it("reads nothing until it comes within 200 px of its scroller's view", async () => {
    vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
    ipc.answer("read_attachment_image", pixel);
    const [, { AttachmentThumbnail }, { render_english }] = await load();
    const { container } = await render_english(
      <div className="scroller" style={{ overflowY: "auto" }}>
        <div style={{ height: 5000 }} />
        <AttachmentThumbnail file={{ name: "far.png", path: "/far.png" }} />
      </div>,
    );
    const [observer] = FakeIntersectionObserver.made;
    expect(observer.options).toEqual({ root: container.querySelector(".scroller"), rootMargin: "200px" });
    expect(screen.getByRole("status").getAttribute("aria-label")).toBe("Reading image far.png");
    expect(ipc.calls).toEqual([]);
    act(() => observer.come_near());
    expect(await screen.findByRole("img", { name: "far.png" })).toBeTruthy();
    expect(ipc.calls_of("read_attachment_image")).toEqual([{ path: "/far.png" }]);
  });

  it("offers Retry after a failed read and after an image that cannot be decoded", async () => {
    const failing = ipc.defer("read_attachment_image");
    const [, { AttachmentThumbnail }, { render_english }] = await load();
    await render_english(<AttachmentThumbnail file={{ name: "a.png", path: "/a.png" }} />);
    failing.reject("Failed to read the image.");
    const unavailable = await screen.findByText("Image preview unavailable");
    expect(unavailable.parentElement?.getAttribute("title")).toBe("Failed to read the image.");

    ipc.answer("read_attachment_image", pixel);
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    fireEvent.error(await screen.findByRole("img", { name: "a.png" }));
    expect(screen.getByText("Image could not be decoded. Check the file and retry.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByRole("img", { name: "a.png" })).toBeTruthy();
    expect(ipc.calls_of("read_attachment_image")).toHaveLength(3);
  });

  it("refuses an image that declares more pixels than it may draw before the engine decodes it", async () => {
    ipc.answer("read_attachment_image", png_data_url(20000, 20000));
    const [, { AttachmentThumbnail }, { render_english }] = await load();
    await render_english(<AttachmentThumbnail file={{ name: "bomb.png", path: "/bomb.png" }} />);
    expect(await screen.findByText("Image is too large to display: 20000 × 20000 pixels, above the limit of 50 million pixels.")).toBeTruthy();
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("opens enlarged, closes on Escape back to the thumbnail, and has a remove button in the send box", async () => {
    ipc.answer("read_attachment_image", pixel);
    const removed = vi.fn();
    const [, { AttachmentThumbnail }, { render_english }] = await load();
    await render_english(<AttachmentThumbnail file={{ name: "a.png", path: "/a.png" }} compact onRemove={removed} />);
    const thumbnail = (await screen.findByRole("img", { name: "a.png" })).closest("button")!;
    await userEvent.click(thumbnail);
    const dialog = screen.getByRole("dialog", { name: "a.png" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close image preview" }));
    await userEvent.keyboard("{Escape}");
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(thumbnail);
    await userEvent.click(screen.getByRole("button", { name: "Remove attachment a.png" }));
    expect(removed).toHaveBeenCalledTimes(1);
  });
});
