// File paths of artifacts: resolving one against a directory, and finding
// those a tool call names in its input or output.
import { local_path_target } from "../markdown";
import { is_json_object, type JsonValue } from "../state";

// An absolute path: "." and empty segments dropped, ".." removing the segment
// before it (and nothing at the top).
export function resolve_relative_path(path: string, directory: string): string {
  const joined = path.startsWith("/") ? path : `${directory}/${path}`;
  const kept: string[] = [];
  for (const segment of joined.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") kept.pop();
    else kept.push(segment);
  }
  return `/${kept.join("/")}`;
}

export function last_segment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

const PATH_KEYS: ReadonlySet<string> = new Set(["path", "file_path", "filePath", "notebook_path"]);

function collect_paths(value: JsonValue, found: string[]): void {
  if (Array.isArray(value)) {
    for (const element of value as readonly JsonValue[]) collect_paths(element, found);
    return;
  }
  if (!is_json_object(value)) return;
  // A deleted file is no longer there to show.
  if (value.kind === "delete" || value.type === "delete") return;
  for (const [key, member] of Object.entries(value)) {
    if (PATH_KEYS.has(key) && typeof member === "string") {
      const path = local_path_target(member, false);
      if (path !== null) found.push(path);
    } else if (typeof member === "object" && member !== null) {
      collect_paths(member, found);
    }
  }
}

// The file paths named in a tool call's input or output, in order.
export function paths_from_tool_data(value: JsonValue | undefined): string[] {
  const found: string[] = [];
  if (value !== undefined) collect_paths(value, found);
  return found;
}
