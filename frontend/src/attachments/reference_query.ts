// The "@" reference a person is typing in a message: where it is, what it
// asks for, and the text once a workspace entry replaces it.

export interface ReferenceQuery {
  // From the "@" up to the caret.
  readonly start: number;
  readonly end: number;
  // What follows the "@".
  readonly query: string;
}

const ENDS_QUERY = /[\s@"]/u;

// The query before the caret: an "@" at the start or after white space, then
// characters none of which is white space, "@" or a double quote.
export function active_reference_query(text: string, caret: number): ReferenceQuery | null {
  for (let at = caret - 1; at >= 0; at -= 1) {
    const char = text[at];
    if (char === "@") {
      if (at > 0 && !/\s/u.test(text[at - 1])) return null;
      return { start: at, end: caret, query: text.slice(at + 1, caret) };
    }
    if (ENDS_QUERY.test(char)) return null;
  }
  return null;
}

// The query replaced by "@", the path as a JSON string and a space; the
// caret goes after the space.
export function insert_reference(text: string, query: ReferenceQuery, path: string): { text: string; caret: number } {
  const reference = `@${JSON.stringify(path)} `;
  return {
    text: text.slice(0, query.start) + reference + text.slice(query.end),
    caret: query.start + reference.length,
  };
}
