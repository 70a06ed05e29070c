// The targets a Markdown text refers to, without rendering it: every link and
// image, reference links through their definitions, and bare file paths.
import type { Nodes, Root } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { memo_by_identity } from "../state/identity";
import { split_markdown_blocks } from "./blocks";
import { block_shape, MARKDOWN_REPLY_LIMIT } from "./render_bounds";
import { resolve_link_target } from "./link_target";
import { link_local_paths } from "./path_links";

const parser = unified().use(remarkParse).use(remarkGfm);

export function parse_markdown(text: string): Root {
  // The extensions act while parsing; there are no transformers to run.
  const tree = parser.parse(text);
  link_local_paths(tree);
  return tree;
}

function walk(node: Nodes, each: (node: Nodes) => void): void {
  each(node);
  if ("children" in node) for (const child of node.children) walk(child, each);
}

// Distinct resolved targets in order of first appearance. Only text that is
// drawn as Markdown holds links: a reply or block beyond the drawing bounds
// shows as text, and is never parsed here either.
export function extract_link_targets(text: string): string[] {
  if (text.length > MARKDOWN_REPLY_LIMIT) return [];
  const blocks = split_markdown_blocks(text).blocks;
  const drawn = blocks.filter((block) => block_shape(block) !== "text");
  if (drawn.length === 0) return [];
  const tree = parse_markdown(drawn.length === blocks.length ? text : drawn.join(""));
  const definitions = new Map<string, string>();
  walk(tree, (node) => {
    if (node.type === "definition" && !definitions.has(node.identifier)) definitions.set(node.identifier, node.url);
  });
  const targets = new Set<string>();
  walk(tree, (node) => {
    let url: string | undefined;
    if (node.type === "link" || node.type === "image") url = node.url;
    else if (node.type === "linkReference" || node.type === "imageReference") url = definitions.get(node.identifier);
    if (url === undefined) return;
    const target = resolve_link_target(url);
    if (target !== null) targets.add(target);
  });
  return [...targets];
}

// The targets of a message's text, worked out once per message object:
// messages are immutable, so a changed text comes as a new object.
export const message_link_targets = memo_by_identity(
  (message: { readonly text: string }): readonly string[] => extract_link_targets(message.text),
);
