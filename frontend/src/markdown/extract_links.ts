// The targets a Markdown text refers to, without rendering it: every link and
// image, reference links through their definitions, and bare file paths.
import type { Nodes, Root } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { finish_steps } from "../state";
import { split_markdown_blocks, type MarkdownBlocks } from "./blocks";
import { block_shape, is_lone_fence, MARKDOWN_REPLY_LIMIT } from "./render_bounds";
import { resolve_link, type ResolvedLink } from "./link_target";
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

// The targets of one block, parsed alone: the blocks are cut where no parse
// depends on another (texts with reference definitions stay one block).
function block_targets(block: string): readonly ResolvedLink[] {
  const tree = parse_markdown(block);
  const definitions = new Map<string, string>();
  walk(tree, (node) => {
    if (node.type === "definition" && !definitions.has(node.identifier)) definitions.set(node.identifier, node.url);
  });
  const targets = new Map<string, ResolvedLink>();
  walk(tree, (node) => {
    let url: string | undefined;
    if (node.type === "link" || node.type === "image") url = node.url;
    else if (node.type === "linkReference" || node.type === "imageReference") url = definitions.get(node.identifier);
    if (url === undefined) return;
    const link = resolve_link(url);
    if (link !== null && !targets.has(link.target)) targets.set(link.target, link);
  });
  return [...targets.values()];
}

// A block holds a target only with one of these: brackets (links, images,
// references, footnotes), an angle bracket (autolinks), an address (www.,
// "://", "@"), a slash, an escaped one or a character reference (paths). Most
// blocks of a long history have none and need no parse; nor does a block
// that is one code fence, in which nothing is a link.
const may_link = /[[<@/&]|www\.|%2f/i;

// A streaming reply changes only at its end, so each of its finished blocks
// is parsed once, not again on every delta.
const KEPT_BLOCKS = 2000;
const kept = new Map<string, readonly ResolvedLink[]>();

function kept_block_targets(block: string): readonly ResolvedLink[] {
  let targets = kept.get(block);
  if (targets === undefined) {
    targets = block_targets(block);
    if (kept.size >= KEPT_BLOCKS) kept.delete(kept.keys().next().value!);
    kept.set(block, targets);
  }
  return targets;
}

// The last few texts split: a streaming reply is looked at again as it
// grows, and its split reads on from the one of the text it grew from
// instead of reading the whole reply again.
const KEPT_SPLITS = 16;
const kept_splits: MarkdownBlocks[] = [];

function split_grown(text: string): MarkdownBlocks {
  let from = -1;
  kept_splits.forEach((each, index) => {
    if ((from < 0 || each.text.length > kept_splits[from].text.length) && text.startsWith(each.text)) from = index;
  });
  const split = split_markdown_blocks(text, from < 0 ? null : kept_splits[from]);
  if (from >= 0) kept_splits.splice(from, 1);
  kept_splits.push(split);
  if (kept_splits.length > KEPT_SPLITS) kept_splits.shift();
  return split;
}

// Distinct resolved links in order of first appearance, each with whether
// it is a web link. Only text that is drawn as Markdown holds links: a reply
// or block beyond the drawing bounds shows as text, and is never parsed here
// either. While a reply streams, its last block may still grow and is left
// until the reply settles: parsing it on every delta would cost the whole
// block each time. A link found in a block read before is the very object it
// was, so a long history's repeated links cost nothing more.
export function extract_links(text: string, options: { readonly settled?: boolean } = {}): readonly ResolvedLink[] {
  return finish_steps(extract_links_steps(text, options));
}

// The same links read a step at a time: a step after each block parsed, so
// that a long reply's links can be read between frames.
export function* extract_links_steps(text: string, { settled = true }: { readonly settled?: boolean } = {}): Generator<void, readonly ResolvedLink[], void> {
  if (text.length > MARKDOWN_REPLY_LIMIT) return [];
  const blocks = split_grown(text).blocks;
  const finished = settled ? blocks : blocks.slice(0, -1);
  const links = new Map<string, ResolvedLink>();
  for (const block of finished) {
    if (!may_link.test(block) || is_lone_fence(block) || block_shape(block) === "text") continue;
    const known = kept.has(block);
    for (const link of kept_block_targets(block)) if (!links.has(link.target)) links.set(link.target, link);
    if (!known) yield;
  }
  return [...links.values()];
}

// The distinct resolved targets alone.
export function extract_link_targets(text: string, options: { readonly settled?: boolean } = {}): string[] {
  return extract_links(text, options).map((link) => link.target);
}
