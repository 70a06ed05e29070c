// How an artifact is previewed, by the last extension of its name.
import type { ArtifactKind } from "./types";

const BY_EXTENSION = new Map<string, ArtifactKind>();
const kinds: readonly (readonly [ArtifactKind, string])[] = [
  ["html", "html htm"],
  ["markdown", "md markdown mdown"],
  ["text", "txt json jsonl csv tsv xml yaml yml toml log css js jsx ts tsx py rs go sh sql svg"],
];
for (const [kind, extensions] of kinds) for (const extension of extensions.split(" ")) BY_EXTENSION.set(extension, kind);

export function artifact_kind(name: string): ArtifactKind {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return "file";
  return BY_EXTENSION.get(name.slice(dot + 1).toLowerCase()) ?? "file";
}
