// The check every web link passes before it leaves the page. The native side
// checks the same way again before the system browser gets it.

// Characters that may not appear anywhere in a link: C0 controls, space, DEL
// and the C1 controls.
const forbidden = /[\u0000-\u0020\u007f-\u009f]/;

// The normalized link (lower-case scheme and host, "/" for an empty path,
// percent-encoding as the URL Standard applies it), or null. Never throws.
export function normalize_web_link(text: unknown): string | null {
  if (typeof text !== "string" || forbidden.test(text) || !/^https?:\/\//i.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  if (url.hostname === "" || url.username !== "" || url.password !== "") return null;
  return url.href;
}
