// The page's whole Markdown pipeline up to the HTML tree: parsing with the GFM
// rules, bare path links, alerts and (for printed lines) line breaks, then the
// HTML tree with raw HTML turned into text and every link target passed
// through the one link rule. Pure, so it runs in a worker as well as on the
// page's thread; only the drawing of the tree needs React.
import type { Element, ElementContent, Root as HastRoot, RootContent } from "hast";
import { urlAttributes } from "html-url-attributes";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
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


type Child = RootContent | ElementContent;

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

export function markdown_to_hast(source: string, options: HastOptions): HastRoot {
  // Line breaks come after the alerts, which read their marker's place in the source.
  const processor = unified().use(remarkParse).use(remarkGfm).use(remark_local_paths).use(remark_alerts)
    .use(options.lineBreaks ? [remark_line_breaks] : [])
    // Raw HTML is kept as such here so that it can show as text.
    .use(remarkRehype, { allowDangerousHtml: true, clobberPrefix: options.clobberPrefix, footnoteLabel: options.footnoteLabel });
  const tree = processor.runSync(processor.parse(source), source);
  delete tree.position;
  settle(tree.children);
  return tree;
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
