// The artifact a link stands for: a link clicked in a reply or in a previewed
// document, or typed in the preview's address bar.
import { is_web_target, resolve_link_target } from "../markdown";
import { artifact_kind } from "./artifact_kind";
import { artifact_id, host_name } from "./collect";
import { last_segment, resolve_relative_path } from "./paths";
import type { ArtifactBase, TaskArtifact } from "./types";

export function artifact_for_link(link: string, base: ArtifactBase, task_id: string): TaskArtifact | null {
  const target = resolve_link_target(link);
  if (target === null) return null;
  if (is_web_target(target)) {
    return {
      ...base, id: artifact_id(task_id, { ...base, url: target }), name: host_name(target), kind: "web", url: target,
      source: "reply",
    };
  }
  const path = resolve_relative_path(target, base.directory);
  const name = last_segment(path) || link;
  return { ...base, id: artifact_id(task_id, { ...base, path }), name, kind: artifact_kind(name), path, source: "reply" };
}
