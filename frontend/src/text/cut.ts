// Cuts by UTF-16 code units that never split a surrogate pair: the native
// JSON reader refuses a lone half, so a cut that lands inside a pair keeps
// one unit less.

export function cut_utf16(text: string, units: number): string {
  if (text.length <= units) return text;
  let end = Math.max(0, units);
  const last = text.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}
