// A text that grows by appending pieces, as a command-line agent's output
// grows by what it prints. The engine keeps a text made by appending as the
// chain of its pieces and copies it whole into one block the first time most
// string operations read it (`indexOf`, `slice`, `startsWith`, `charCodeAt`,
// comparing it with a text of the same length). A long text read that way on
// every growth cost a copy of all of it per growth. A grown text keeps its
// pieces, so its start, its end, or what follows an offset is read from the
// pieces that hold it; its `text` stays the very same string, read whole only
// by those who need all of it.
//
// Versions grown one from another share one store of pieces, each reading
// up to its own count; a version grown twice (two changes made from one
// state) copies the store once, as an event list does, and the copy's
// versions are no longer known to continue the ones before it.

import { print_pieces, type TextPrint } from "./text_print";

// Kept apart from the texts: only a saved reply's is ever read.
const prints = new WeakMap<GrownText, TextPrint>();

// How much of the start is kept as one string once the text is that long.
const HEAD_CHARS = 32 * 1024;

export class GrownText {
  static readonly EMPTY = new GrownText("", [], [], 0, "");

  readonly text: string;
  // Shared by every version grown from the same start; only ever pushed onto.
  readonly #pieces: string[];
  // The text's length after each piece.
  readonly #ends: number[];
  readonly #count: number;
  // The first HEAD_CHARS characters, or the whole text while it is shorter.
  readonly #head: string;

  private constructor(text: string, pieces: string[], ends: number[], count: number, head: string) {
    this.text = text;
    this.#pieces = pieces;
    this.#ends = ends;
    this.#count = count;
    this.#head = head;
  }

  grow(piece: string): GrownText {
    if (piece === "") return this;
    let pieces = this.#pieces;
    let ends = this.#ends;
    if (this.#count === 0 || pieces.length !== this.#count) {
      pieces = pieces.slice(0, this.#count);
      ends = ends.slice(0, this.#count);
    }
    pieces.push(piece);
    const length = this.text.length + piece.length;
    ends.push(length);
    const head = this.#head.length >= HEAD_CHARS ? this.#head : this.#head + piece.slice(0, HEAD_CHARS - this.#head.length);
    return new GrownText(this.text + piece, pieces, ends, this.#count + 1, head);
  }

  // The text as a string of its own, joined from the pieces: the text itself
  // is not read, so it stays the chain of its pieces (a copy read whole,
  // as a save's serialisation does, goes once it is no longer used).
  copy(): string {
    return this.#pieces.slice(0, this.#count).join("");
  }

  // The text's print (text_print.ts), read from the pieces once.
  print(): TextPrint {
    let print = prints.get(this);
    if (print === undefined) prints.set(this, (print = print_pieces(this.#pieces, this.#count)));
    return print;
  }

  // Whether `earlier` is this text or a version this one grew from: its text
  // is then where this one begins.
  continues(earlier: GrownText): boolean {
    return earlier.#pieces === this.#pieces && earlier.#count <= this.#count;
  }

  // The first `length` characters (all of a shorter text).
  start(length: number): string {
    if (length <= this.#head.length || this.#head.length === this.text.length) return this.#head.slice(0, length);
    if (length >= this.text.length) return this.text;
    const last = this.#piece_at(length - 1);
    return this.#pieces.slice(0, last + 1).join("").slice(0, length);
  }

  // The last `length` characters (all of a shorter text).
  end(length: number): string {
    return this.after(this.text.length - length);
  }

  // The text from `offset` on.
  after(offset: number): string {
    if (offset <= 0) return this.text;
    if (offset >= this.text.length) return "";
    const first = this.#piece_at(offset);
    const start = first === 0 ? 0 : this.#ends[first - 1];
    return this.#pieces.slice(first, this.#count).join("").slice(offset - start);
  }

  // The piece that holds the character at `offset`, which is within the text.
  #piece_at(offset: number): number {
    let low = 0;
    let high = this.#count - 1;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.#ends[middle] > offset) high = middle;
      else low = middle + 1;
    }
    return low;
  }
}

// The grown text behind a record's `text` (an output, a message made from
// one), when it was made so: records are immutable, so the record's text is
// the grown text's very string.
const grown_by_record = new WeakMap<object, GrownText>();

export function grown_text_of(record: object): GrownText | undefined {
  return grown_by_record.get(record);
}

export function note_grown_text(record: object, grown: GrownText | undefined): void {
  if (grown !== undefined) grown_by_record.set(record, grown);
}

// Whether two records hold the same text: told by the grown text behind both
// when they share one, as comparing a long text, even with itself, has the
// engine make it one string that lasts as long as the text.
export function same_record_text(a: { readonly text: string }, b: { readonly text: string }): boolean {
  const grown = grown_by_record.get(a);
  return (grown !== undefined && grown === grown_by_record.get(b)) || a.text === b.text;
}

// A copy of a record with the same text (a reply that stopped streaming) keeps
// its grown text; a copy given a text of its own does not.
export function same_text_copy<T extends { readonly text: string }>(record: T, changes: Partial<T>): T {
  const copy = { ...record, ...changes };
  if (!("text" in changes)) note_grown_text(copy, grown_text_of(record));
  return copy;
}
