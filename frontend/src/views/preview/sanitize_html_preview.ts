// A local HTML file as the preview frame shows it: static text, styles and
// embedded images, with nothing that runs, loads or navigates. The frame is
// fully sandboxed as well; the policy in the head blocks what an element
// left here could still fetch.

// Elements removed with their content, by local name in lower case (SVG
// names keep their case in the tree). SVG animation can set an attribute
// after the fact, `href` included.
const REMOVED: ReadonlySet<string> = new Set([
  "script", "iframe", "frame", "object", "embed", "base", "link", "form",
  "animate", "set", "animatemotion", "animatetransform", "discard",
]);
const REMOVED_ATTRIBUTES: ReadonlySet<string> = new Set(["href", "action", "formaction", "srcdoc", "target", "ping", "download"]);

export const PREVIEW_POLICY =
  "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:; form-action 'none'; base-uri 'none'";

function drop_attributes(element: Element): void {
  for (const attribute of [...element.attributes]) {
    const name = attribute.name.toLowerCase();
    // The local name, so that `xlink:href` and any other namespaced `href` goes too.
    if (name.startsWith("on") || REMOVED_ATTRIBUTES.has(name) || attribute.localName.toLowerCase() === "href") {
      element.removeAttributeNode(attribute);
    }
  }
}

// A template's content is a document of its own that a query does not
// reach; the frame may attach it as a shadow root, so it is cleaned the same way.
function clean(root: ParentNode): void {
  for (const element of root.querySelectorAll("*")) {
    const name = element.localName.toLowerCase();
    if (REMOVED.has(name) || (name === "meta" && element.hasAttribute("http-equiv"))) {
      element.remove();
      continue;
    }
    drop_attributes(element);
    if (element instanceof HTMLTemplateElement) clean(element.content);
  }
}

const DOCTYPE = "<!doctype html>\n";
// Rounds of cleaning before a text that keeps changing is given up on.
const MAX_ROUNDS = 4;

// The frame parses the text anew, and a tree does not always come back the
// same from its text: an element that one parse puts in HTML (a <style>
// holding text) can come back in MathML, holding elements, a link among
// them. So the text is cleaned again until parsing it finds nothing more to
// clean; one that has not settled by then keeps only its words.
function settled_document(html: string): Document {
  let text = html;
  for (let round = 0; round < MAX_ROUNDS; round += 1) {
    const document = new DOMParser().parseFromString(text, "text/html");
    clean(document);
    const cleaned = DOCTYPE + document.documentElement.outerHTML;
    if (cleaned === text) return document;
    text = cleaned;
  }
  const words = new DOMParser().parseFromString(text, "text/html").body.textContent ?? "";
  const document = new DOMParser().parseFromString("", "text/html");
  document.body.textContent = words;
  return document;
}

// `scheme` is the page's: a file that names no colour scheme of its own is
// drawn in it, so its unstyled text and background follow the palette rather
// than lighting a dark window up in white.
export function sanitize_html_preview(html: string, scheme: "light" | "dark" = "light"): string {
  const document = settled_document(html);
  if (document.querySelector('meta[name="color-scheme" i]') === null) {
    const colors = document.createElement("meta");
    colors.setAttribute("name", "color-scheme");
    colors.setAttribute("content", scheme);
    document.head.insertBefore(colors, document.head.firstChild);
  }
  const policy = document.createElement("meta");
  policy.setAttribute("http-equiv", "Content-Security-Policy");
  policy.setAttribute("content", PREVIEW_POLICY);
  document.head.insertBefore(policy, document.head.firstChild);
  return DOCTYPE + document.documentElement.outerHTML;
}
