import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskArtifact } from "../../artifacts";
import { CheckIcon, CopyIcon, IconButton } from "../ui";
import { artifact_copy } from "./artifact_rows";
import { ARTIFACT_VIEW_TEXTS as T } from "./artifact_texts";

interface Props {
  readonly artifact: TaskArtifact;
  readonly onFailure: (failed: boolean) => void;
}

// Copies the link, else the path, else the content; reads "Copied" until it loses the focus.
export function CopyArtifactButton({ artifact, onFailure }: Props) {
  const { pick_text: pick } = use_language();
  const [copied, set_copied] = useState(false);
  const copy = artifact_copy(artifact);
  if (copy === undefined) return null;
  const on_click = () => {
    onFailure(false);
    // A page without clipboard access fails like a refused write.
    Promise.resolve().then(() => navigator.clipboard.writeText(copy.text)).then(
      () => set_copied(true),
      () => onFailure(true),
    );
  };
  return (
    <IconButton
      size="sm"
      label={pick(copied ? T.copied : copy.label)}
      icon={copied ? <CheckIcon size={14} aria-hidden="true" /> : <CopyIcon size={14} aria-hidden="true" />}
      onClick={on_click}
      onBlur={() => set_copied(false)}
    />
  );
}
