// Output printed as lines, such as a command-line agent's, keeps its lines
// when read as Markdown: each line end inside a paragraph becomes a hard
// break instead of running the lines together. Blank lines still part
// paragraphs, and code keeps its text as it came.
import type { Nodes, Parent, PhrasingContent, Root, RootContent, Text } from "mdast";

function split_lines(node: Text): PhrasingContent[] | null {
  if (!node.value.includes("\n")) return null;
  const parts: PhrasingContent[] = [];
  node.value.split(/\r?\n/).forEach((line, index) => {
    if (index > 0) parts.push({ type: "break" });
    if (line !== "") parts.push({ type: "text", value: line });
  });
  return parts;
}

export function break_lines(tree: Root): void {
  // A stack, not recursion: how deep a text nests is the text's to say.
  const stack: Nodes[] = [tree];
  for (let node = stack.pop(); node !== undefined; node = stack.pop()) {
    if (!("children" in node)) continue;
    const parent = node as Parent;
    if (!parent.children.some((child) => child.type === "text" && child.value.includes("\n"))) {
      stack.push(...parent.children);
      continue;
    }
    parent.children = parent.children.flatMap((child): RootContent[] => {
      if (child.type !== "text") {
        stack.push(child);
        return [child];
      }
      return split_lines(child) ?? [child];
    });
  }
}

// As a unified plugin.
export function remark_line_breaks() {
  return (tree: Root): void => break_lines(tree);
}
