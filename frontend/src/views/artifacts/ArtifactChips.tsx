import { memo, useDeferredValue, useEffect, useState } from "react";
import { after_frame } from "../../store/after_paint";
import { use_language } from "../../i18n/LanguageProvider";
import type { TaskArtifact } from "../../artifacts";
import { FileKindIcon } from "../attachments/FileKindIcon";
import { ArrowRightIcon, Button, Tooltip } from "../ui";
import { artifact_location } from "./artifact_rows";
import { ARTIFACT_VIEW_TEXTS as T } from "./artifact_texts";
import "./artifacts.css";

interface Props {
  readonly artifacts: readonly TaskArtifact[];
  readonly onOpen: (artifact: TaskArtifact) => void;
}

// Chips added to the document in one frame: a long reply's hundred chips,
// laid out together, held the frame that drew them for tens of milliseconds.
export const CHIPS_PER_FRAME = 24;

// One chip, drawn once: each batch that adds chips leaves those already in
// untouched (drawing them all again made every batch cost more than the last).
const Chip = memo(function Chip({ artifact, onOpen }: { artifact: TaskArtifact; onOpen: (artifact: TaskArtifact) => void }) {
  const { pick_text: pick } = use_language();
  return (
    <li>
      <Tooltip content={<><div>{artifact.name}</div><div>{artifact_location(artifact) ?? pick(T.response_content)}</div></>}>
        <Button size="sm" className="artifact-chip" aria-label={pick(T.preview) + artifact.name} onClick={() => onOpen(artifact)}>
          <FileKindIcon name={artifact.name} kind={artifact.kind} />
          <span className="artifact-chip-name">{artifact.name}</span>
          <ArrowRightIcon size={12} aria-hidden="true" />
        </Button>
      </Tooltip>
    </li>
  );
});

// The artifacts found in one agent's reply, each opening its preview.
export function ArtifactChips({ artifacts: given, onOpen }: Props) {
  const { pick_text: pick } = use_language();
  // A long reply's chips come once its links are read, after it is drawn:
  // dozens of them, each with its hint, are drawn between frames, not in one,
  // and added a few dozen a frame.
  const artifacts = useDeferredValue(given);
  const [count, set_count] = useState(CHIPS_PER_FRAME);
  const more = count < artifacts.length;
  useEffect(() => {
    if (!more) return;
    let wanted = true;
    after_frame(() => {
      if (wanted) set_count((shown) => shown + CHIPS_PER_FRAME);
    });
    return () => {
      wanted = false;
    };
  }, [more, count]);
  if (artifacts.length === 0) return null;
  return (
    <ul className="artifact-chips" aria-label={pick(T.chips)}>
      {artifacts.slice(0, count).map((artifact) => <Chip key={artifact.id} artifact={artifact} onOpen={onOpen} />)}
    </ul>
  );
}
