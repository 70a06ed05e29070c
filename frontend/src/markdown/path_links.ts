// Bare file paths in a reply become links. Agents name the files they wrote
// in prose ("see docs/plan.md:12") and in code spans; both should open the
// file. Links, code blocks, raw HTML and definitions are left as written.
import type { Link, Nodes, Parent, PhrasingContent, Root, Text } from "mdast";
import { resolve_link_target } from "./link_target";

const name_chars = "[\\w\\p{Script=Han}@-]";
const segment_chars = "[\\w\\p{Script=Han}@.-]";
const extensions = "html|htm|md|markdown|txt|json|csv|pdf|png|jpg|jpeg|svg|webp|zip";

// Opened by the start, white space, an opening parenthesis or a full-width
// colon; closed by the end, white space, a closing parenthesis or punctuation.
const path_pattern = new RegExp(
  `(?<=^|[\\s(（：])` +
    `(?:\\/|\\.\\/|\\.\\.\\/|~\\/)?${name_chars}+(?:\\/${segment_chars}+)*\\.(?:${extensions})(?::\\d+(?::\\d+)?)?` +
    `(?=$|[\\s)），。；：、,;!?])`,
  "gu",
);

const untouched = new Set(["link", "linkReference", "code", "html", "definition"]);

function split_text(node: Text): PhrasingContent[] | null {
  const parts: PhrasingContent[] = [];
  let last = 0;
  for (const match of node.value.matchAll(path_pattern)) {
    const target = resolve_link_target(match[0], false);
    if (target === null) continue;
    if (match.index > last) parts.push({ type: "text", value: node.value.slice(last, match.index) });
    parts.push({ type: "link", url: target, children: [{ type: "text", value: match[0] }] });
    last = match.index + match[0].length;
  }
  if (parts.length === 0) return null;
  if (last < node.value.length) parts.push({ type: "text", value: node.value.slice(last) });
  return parts;
}

function code_link(value: string, code: PhrasingContent): Link | null {
  const target = resolve_link_target(value, false);
  return target === null ? null : { type: "link", url: target, children: [code] };
}

function visit(parent: Parent): void {
  const children = parent.children as Nodes[];
  for (let index = 0; index < children.length; index += 1) {
    const child = children[index];
    if (untouched.has(child.type)) continue;
    if (child.type === "text") {
      const parts = split_text(child);
      if (parts === null) continue;
      children.splice(index, 1, ...parts);
      index += parts.length - 1;
    } else if (child.type === "inlineCode") {
      const link = code_link(child.value, child);
      if (link !== null) children[index] = link;
    } else if ("children" in child) {
      visit(child);
    }
  }
}

export function link_local_paths(tree: Root): void {
  visit(tree);
}

// As a unified plugin.
export function remark_local_paths() {
  return (tree: Root): void => link_local_paths(tree);
}
