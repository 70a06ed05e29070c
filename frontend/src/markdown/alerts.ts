// Alert blockquotes ("> [!WARNING]") get a bold title and a data attribute
// for styling. The marker must be written as such in the source, so an
// escaped bracket stays text.
import type { Blockquote, Paragraph, Root, RootContent } from "mdast";

const titles = { NOTE: "Note", TIP: "Tip", IMPORTANT: "Important", WARNING: "Warning", CAUTION: "Caution" } as const;
type AlertType = keyof typeof titles;

const marker = /^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\][ \t]*(\r?\n|$)/;

interface Found {
  readonly type: AlertType;
  // The marker ended its line inside the text; else a hard break (or nothing) follows it.
  readonly line_end: boolean;
}

function find_alert(quote: Blockquote, source: string): Found | null {
  const first = quote.children[0];
  if (first?.type !== "paragraph") return null;
  const text = first.children[0];
  if (text?.type !== "text") return null;
  const found = marker.exec(text.value);
  if (found === null) return null;
  const type = found[1] as AlertType;
  const line_end = found[2] !== "";
  if (!line_end) {
    // Nothing but the marker on its line: alone in the paragraph or ended by a hard break.
    const rest_empty = found[0].length === text.value.length;
    if (!rest_empty) return null;
    if (first.children.length > 1 && first.children[1].type !== "break") return null;
  }
  const offset = text.position?.start.offset;
  if (offset === undefined || !source.startsWith(`[!${type}]`, offset)) return null;
  return { type, line_end };
}

function mark(quote: Blockquote, { type, line_end }: Found): Blockquote {
  const [first, ...rest] = quote.children as [Paragraph, ...Blockquote["children"]];
  const [text, ...inline] = first.children;
  if (text.type !== "text") return quote;
  const remainder = text.value.replace(marker, "");
  const kept = !line_end && inline[0]?.type === "break" ? inline.slice(1) : inline;
  const children = remainder === "" ? kept : [{ ...text, value: remainder }, ...kept];
  const title: Paragraph = { type: "paragraph", children: [{ type: "strong", children: [{ type: "text", value: titles[type] }] }] };
  const body = children.length === 0 ? rest : [{ ...first, children }, ...rest];
  // Rendered as the attribute data-markdown-alert.
  const data = { ...quote.data, hProperties: { dataMarkdownAlert: type.toLowerCase() } };
  return { ...quote, children: [title, ...body], data };
}

export function mark_alerts(tree: Root, source: string): void {
  tree.children = tree.children.map((node: RootContent) => {
    if (node.type !== "blockquote") return node;
    const found = find_alert(node, source);
    return found === null ? node : mark(node, found);
  });
}

// As a unified plugin: the source text comes from the file being processed.
export function remark_alerts() {
  return (tree: Root, file: { readonly value: unknown }): void => mark_alerts(tree, String(file.value));
}
