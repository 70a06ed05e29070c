import { memo, useDeferredValue, useEffect, useState } from "react";
import { after_frame, after_next_paint } from "../../store/after_paint";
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

// Chips added to the document in one frame, across every reply's list: a
// long reply's hundred chips, laid out together, held the frame that drew
// them for tens of milliseconds, and two replies whose links were read
// together drew twice a list's share in one frame.
export const CHIPS_PER_FRAME = 24;

// Chips taken since the last frame was painted, by every list.
let taken_in_frame = 0;
let reset_asked = false;

// Up to `wanted` chips of what this frame may still add.
function take_chips(wanted: number): number {
  const taken = Math.max(0, Math.min(wanted, CHIPS_PER_FRAME - taken_in_frame));
  taken_in_frame += taken;
  if (!reset_asked) {
    reset_asked = true;
    after_next_paint(() => {
      reset_asked = false;
      taken_in_frame = 0;
    });
  }
  return taken;
}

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
  const [count, set_count] = useState(() => take_chips(artifacts.length));
  const more = count < artifacts.length;
  useEffect(() => {
    if (!more) return;
    let wanted = true;
    const add = () => {
      if (!wanted) return;
      const taken = take_chips(artifacts.length - count);
      if (taken > 0) set_count(count + taken);
      else after_frame(add);
    };
    // Chips come to a list drawn without them (its reply's links read since) at once.
    if (count === 0) add();
    else after_frame(add);
    return () => {
      wanted = false;
    };
  }, [more, count, artifacts.length]);
  if (artifacts.length === 0 || count === 0) return null;
  return (
    <ul className="artifact-chips" aria-label={pick(T.chips)}>
      {artifacts.slice(0, count).map((artifact) => <Chip key={artifact.id} artifact={artifact} onOpen={onOpen} />)}
    </ul>
  );
}
