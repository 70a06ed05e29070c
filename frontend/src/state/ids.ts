// Identifiers and times as the page writes them: random version-4 UUIDs in
// lower-case hyphenated form, and UTC times with milliseconds and a trailing Z.

// Built from getRandomValues: `crypto.randomUUID` exists only in secure
// contexts, and the page's own scheme need not be one.
export function new_id(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function now_iso(): string {
  return new Date().toISOString();
}
