import { useRef } from "react";
import type { TaskArtifact } from "../../artifacts";
import type { TaskRecord } from "../../state";
import { ArtifactList } from "../artifacts/ArtifactList";
import { use_paced_live_task } from "./use_paced_task";

interface Props {
  readonly task: TaskRecord;
  readonly runId: string | null;
  readonly onOpen: (artifact: TaskArtifact) => void;
  readonly onSubmitResult: () => void;
}

// The "Artifacts" tab's body, following the live task at the list's pace.
export function ArtifactsPane({ task, ...rest }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  return (
    <div className="pane-body artifacts-pane" ref={scroller}>
      <ArtifactList task={use_paced_live_task(task)} scroller={scroller} {...rest} />
    </div>
  );
}
