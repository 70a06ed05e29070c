// The page's whole Markdown pipeline up to the HTML tree: parsing with the GFM
// rules, bare path links, alerts and (for printed lines) line breaks, then the
// HTML tree with raw HTML turned into text and every link target passed
// through the one link rule. Pure, so it runs in a worker as well as on the
// page's thread; only the drawing of the tree needs React.
import type { Element, ElementContent, Root as HastRoot, RootContent as HastContent } from "hast";
import type { Root as MdastRoot, RootContent } from "mdast";
import { urlAttributes } from "html-url-attributes";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified, type Processor } from "unified";
import { remark_alerts } from "./alerts";
import { remark_line_breaks } from "./line_breaks";
import { message_url_transform } from "./link_target";
import { remark_local_paths } from "./path_links";

export type { HastRoot };

export interface HastOptions {
  // Prefix of the ids the tree declares (footnotes), unique per message.
  readonly clobberPrefix: string;
  readonly footnoteLabel: string;
  // Each line end of the source stays a line.
  readonly lineBreaks: boolean;
}


type Child = HastContent | ElementContent;

// Raw HTML shows as text; link targets go through the link rule. Places in
// the source are dropped: nothing drawn reads them, and they were most of
// what a kept tree costs.
function settle(children: Child[]): void {
  for (let index = 0; index < children.length; index += 1) {
    const node = children[index];
    delete node.position;
    if (node.type === "raw") {
      children[index] = { type: "text", value: node.value };
    } else if (node.type === "element") {
      settle_links(node);
      settle(node.children);
    }
  }
}

function settle_links(element: Element): void {
  for (const [name, elements] of Object.entries(urlAttributes)) {
    if (!Object.hasOwn(element.properties, name)) continue;
    if (elements !== null && !elements.includes(element.tagName)) continue;
    const value = element.properties[name];
    element.properties[name] = message_url_transform(String(value ?? ""));
  }
}

// The parse up to the Markdown tree, made once for each setting of line
// breaks: made anew for every block, it cost a long reply's blocks most of
// their parse again (the GFM rules are put together as the pipeline is made).
// Line breaks come after the alerts, which read their marker's place in the source.
const parsers = new Map<boolean, Processor<MdastRoot, MdastRoot, MdastRoot>>();

function parser_for(line_breaks: boolean): Processor<MdastRoot, MdastRoot, MdastRoot> {
  let parser = parsers.get(line_breaks);
  if (parser === undefined) {
    parser = unified().use(remarkParse).use(remarkGfm).use(remark_local_paths).use(remark_alerts)
      .use(line_breaks ? [remark_line_breaks] : []).freeze() as unknown as Processor<MdastRoot, MdastRoot, MdastRoot>;
    parsers.set(line_breaks, parser);
  }
  return parser;
}

function markdown_tree(source: string, options: HastOptions): MdastRoot {
  const parser = parser_for(options.lineBreaks);
  return parser.runSync(parser.parse(source), source);
}

function html_tree(tree: MdastRoot, options: HastOptions): HastRoot {
  // Raw HTML is kept as such here so that it can show as text.
  const processor = unified().use(remarkRehype, { allowDangerousHtml: true, clobberPrefix: options.clobberPrefix, footnoteLabel: options.footnoteLabel });
  const html = processor.runSync(tree);
  delete html.position;
  settle(html.children);
  return html;
}

export function markdown_to_hast(source: string, options: HastOptions): HastRoot {
  return html_tree(markdown_tree(source, options), options);
}

// The trees of consecutive blocks of one text (as split_markdown_blocks cuts
// it), each the tree `markdown_to_hast` gives the block alone, from one parse
// of them together: a reply's blocks parsed one by one cost about twice as
// much. Undefined where a node of the parse reaches across a cut: the blocks
// are then each parsed alone.
export function markdown_blocks_to_hast(blocks: readonly string[], options: HastOptions): HastRoot[] | undefined {
  const tree = markdown_tree(blocks.join(""), options);
  const trees: HastRoot[] = [];
  let end = 0;
  let next = 0;
  for (const block of blocks) {
    end += block.length;
    const children: RootContent[] = [];
    for (; next < tree.children.length; next += 1) {
      const node = tree.children[next];
      const start = node.position?.start.offset;
      if (start === undefined) return undefined;
      if (start >= end) break;
      if ((node.position?.end.offset ?? Infinity) > end) return undefined;
      children.push(node);
    }
    trees.push(html_tree({ type: "root", children }, options));
  }
  return trees;
}

// Elements and texts in a tree, stopping once past `limit`.
export function count_nodes(tree: HastRoot, limit: number): number {
  let count = 0;
  const stack: Child[] = [...tree.children];
  while (stack.length > 0 && count <= limit) {
    const node = stack.pop()!;
    count += 1;
    if (node.type === "element") stack.push(...node.children);
  }
  return count;
}
