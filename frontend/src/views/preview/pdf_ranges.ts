// How a PDF's bytes reach the renderer: its first 64 KiB at once, then the
// ranges the renderer asks for, each read in pieces of at most 1 MiB, one
// native call after the other, so that a document of hundreds of megabytes
// is never read whole.
import { Refusal } from "../../text/both_texts";
import { PDF_TEXTS as T } from "./preview_texts";

export const FIRST_PDF_READ = 65_536;
export const PDF_READ_LIMIT = 1_048_576;

// Reads `length` bytes from `offset` (fewer only at the end of the file).
export type RangeRead = (offset: number, length: number) => Promise<Uint8Array>;

export function valid_pdf_size(size: number): boolean {
  return Number.isSafeInteger(size) && size > 0;
}

// The first min(64 KiB, size) bytes.
export async function read_first_bytes(size: number, read: RangeRead): Promise<Uint8Array> {
  if (!valid_pdf_size(size)) throw new Refusal(T.invalid_size);
  const length = Math.min(FIRST_PDF_READ, size);
  const bytes = await read(0, length);
  if (bytes.length < length) throw new Refusal(T.incomplete);
  return bytes.length === length ? bytes : bytes.subarray(0, length);
}

// Serves the renderer's range requests until stopped: the first failure
// stops it, and nothing is answered once it is.
export class PdfRangeReader {
  private stopped = false;

  constructor(
    private readonly size: number,
    private readonly read: RangeRead,
    private readonly on_failure: (error: unknown) => void,
  ) {}

  get active(): boolean {
    return !this.stopped;
  }

  stop(): void {
    this.stopped = true;
  }

  // The bytes from `begin` to `end`, or null once stopped.
  async request(begin: number, end: number): Promise<Uint8Array | null> {
    if (this.stopped) return null;
    try {
      if (!Number.isSafeInteger(begin) || !Number.isSafeInteger(end) || begin < 0 || begin >= end || end > this.size) {
        throw new Refusal(T.invalid_range);
      }
      const whole = new Uint8Array(end - begin);
      for (let offset = begin; offset < end; offset += PDF_READ_LIMIT) {
        const length = Math.min(PDF_READ_LIMIT, end - offset);
        const piece = await this.read(offset, length);
        if (this.stopped) return null;
        if (piece.length !== length) throw new Refusal(T.changed);
        whole.set(piece, offset - begin);
      }
      return whole;
    } catch (error) {
      if (this.stopped) return null;
      this.stopped = true;
      this.on_failure(error);
      return null;
    }
  }
}
