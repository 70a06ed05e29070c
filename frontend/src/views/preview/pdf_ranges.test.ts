// @vitest-environment node
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../../test-support/fake_ipc";
import { canvas_size, CANVAS_PIXEL_LIMIT, fit_scale, output_scale, zoom_bounds, zoom_step } from "./pdf_layout";
import { PdfRangeReader, read_first_bytes, type RangeRead } from "./pdf_ranges";

const MiB = 1_048_576;

// A PDF file of `size` bytes behind the fake bridge, which may shrink.
function pdf_file(ipc: FakeNativeIpc, file: { size: number }) {
  ipc.answer("read_artifact_pdf_chunk", (args: unknown) => {
    const { offset, length } = args as { offset: number; length: number };
    return new Uint8Array(Math.max(0, Math.min(length, file.size - offset))).fill(offset % 251).buffer;
  });
}

describe("PDF range reads through the bridge", () => {
  let ipc: FakeNativeIpc;
  let read: RangeRead;
  beforeEach(async () => {
    ipc = new FakeNativeIpc();
    const { read_pdf_range } = await in_native_shell(ipc, () => import("../../shell/commands"));
    read = (offset, length) => read_pdf_range("/run", "doc.pdf", offset, length, false);
  });
  afterEach(leave_native_shell);
  const reads = () => ipc.calls.map(({ args }) => [(args as { offset: number }).offset, (args as { length: number }).length]);

  it.each([
    [65_536, [[0, 65_536]]],
    [65_537, [[0, 65_536], [65_536, 1]]],
    [100, [[0, 100]]],
  ])("a file of %d bytes is read in the first read and what the renderer asks after it", async (size, expected) => {
    pdf_file(ipc, { size });
    const first = await read_first_bytes(size, read);
    expect(first.length).toBe(Math.min(size, 65_536));
    if (size > 65_536) expect((await new PdfRangeReader(size, read, () => undefined).request(65_536, size))?.length).toBe(size - 65_536);
    expect(reads()).toEqual(expected);
  });

  it("reads a 3 MiB request as three 1 MiB reads in order, one after the other", async () => {
    pdf_file(ipc, { size: 10 * MiB });
    const reader = new PdfRangeReader(10 * MiB, read, () => undefined);
    const bytes = await reader.request(MiB, 4 * MiB);
    expect(reads()).toEqual([[MiB, MiB], [2 * MiB, MiB], [3 * MiB, MiB]]);
    expect([bytes?.length, bytes?.[0], bytes?.[MiB]]).toEqual([3 * MiB, MiB % 251, (2 * MiB) % 251]);
  });

  it.each([
    ["empty", 0, "PDF is empty or has an invalid file size."],
    ["not a whole size", 1.5, "PDF is empty or has an invalid file size."],
    ["shorter than its size", 70_000, "PDF read was incomplete. Reload the file."],
  ])("refuses a first read of a file %s", async (_name, size, message) => {
    pdf_file(ipc, { size: 1_000 });
    await expect(read_first_bytes(size, read)).rejects.toThrow(message);
  });

  it("stops at the first failure: a file that shrank, then nothing more is read or answered", async () => {
    const file = { size: 3 * MiB };
    pdf_file(ipc, file);
    const failures: unknown[] = [];
    const reader = new PdfRangeReader(3 * MiB, read, (error) => failures.push(error));
    file.size = 2 * MiB - 10;
    expect(await reader.request(MiB, 3 * MiB)).toBeNull();
    expect(String(failures[0])).toContain("PDF file changed while reading");
    expect(await reader.request(0, 10)).toBeNull();
    expect(reads()).toEqual([[MiB, MiB]]);
    expect(failures).toHaveLength(1);
  });

  it.each([[-1, 10], [10, 10], [0, 3 * MiB + 1], [0.5, 10]])("refuses the range %d to %d", async (begin, end) => {
    pdf_file(ipc, { size: 3 * MiB });
    const failures: unknown[] = [];
    expect(await new PdfRangeReader(3 * MiB, read, (error) => failures.push(error)).request(begin, end)).toBeNull();
    expect(String(failures[0])).toContain("Invalid PDF byte range");
    expect(ipc.calls).toEqual([]);
  });

  it("drops an answer that arrives after the view stopped reading", async () => {
    const pending = ipc.defer("read_artifact_pdf_chunk");
    const failures: unknown[] = [];
    const reader = new PdfRangeReader(MiB, read, (error) => failures.push(error));
    const answer = reader.request(0, 10);
    await pending.called;
    reader.stop();
    pending.resolve(new Uint8Array(10).buffer);
    expect(await answer).toBeNull();
    expect(failures).toEqual([]);
  });
});

describe("PDF page scales", () => {
  it("fits the view's width less its margin, with a stand-in width before layout", () => {
    expect(fit_scale(624, 600)).toBe(1);
    expect(fit_scale(0, 288)).toBe(1);
    expect(fit_scale(30, 600)).toBe(0.1);
  });

  it("zooms in from fit until the larger of 4 and four times the fit, and out to the smaller of 0.25 and a quarter", () => {
    for (const fit of [0.5, 1.3, 2.2]) {
      let zoom = fit;
      for (let step = 0; step < 60; step += 1) zoom = zoom_step(zoom, fit, 1);
      expect(zoom).toBe(Math.max(4, fit * 4));
      for (let step = 0; step < 60; step += 1) zoom = zoom_step(zoom, fit, -1);
      expect(zoom).toBe(zoom_bounds(fit).min);
    }
    expect(zoom_step(1.333, 1.333, 1)).toBe(1.58);
  });

  it("keeps every canvas within the pixel limit at ratio 2 and the largest zoom", () => {
    fc.assert(fc.property(
      fc.integer({ min: 50, max: 14_400 }), fc.integer({ min: 50, max: 14_400 }), fc.integer({ min: 0, max: 4_000 }),
      (page_width, page_height, view_width) => {
        const zoom = zoom_bounds(fit_scale(view_width, page_width)).max;
        const [width, height] = [page_width * zoom, page_height * zoom];
        const size = canvas_size(width, height, output_scale(2, width, height));
        return size.width * size.height <= CANVAS_PIXEL_LIMIT;
      },
    ));
    expect(output_scale(undefined, 100, 100)).toBe(1);
    expect(output_scale(3, 100, 100)).toBe(2);
  });
});
