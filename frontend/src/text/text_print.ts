// A text's length and a fingerprint of it, read over its UTF-16 code units:
// enough for the application to tell a text it rebuilt from the same pieces
// from any other (store/reply_marks.ts). Two 32-bit lanes, as 16 lowercase
// hexadecimal digits; the application counts the same way.

export interface TextPrint {
  readonly length: number;
  readonly fingerprint: string;
}

function hex(lane: number): string {
  return (lane >>> 0).toString(16).padStart(8, "0");
}

// The print of the first `count` pieces joined, read piece by piece: a text
// built by appending is never made one string for it.
export function print_pieces(pieces: readonly string[], count = pieces.length): TextPrint {
  let a = 0x811c9dc5 | 0;
  let b = 0x2545f491 | 0;
  let length = 0;
  for (let at = 0; at < count; at += 1) {
    const piece = pieces[at];
    for (let index = 0; index < piece.length; index += 1) {
      const unit = piece.charCodeAt(index);
      a = Math.imul(a ^ unit, 0x01000193);
      b = Math.imul(((b << 5) | (b >>> 27)) ^ unit, 0x9e3779b1);
    }
    length += piece.length;
  }
  return { length, fingerprint: hex(a) + hex(b) };
}
