// The page's web link check, reachable from the pure markdown rules.
// Until the bridge layer's own check lands this is its exact twin.

const forbidden = /[\u0000-\u0020\u007f-\u009f]/;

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
