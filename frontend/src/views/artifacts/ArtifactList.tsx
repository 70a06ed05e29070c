import { useLayoutEffect, useMemo, useState, type CSSProperties, type RefObject } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { use_language } from "../../i18n/LanguageProvider";
import { collect_run_artifacts, type TaskArtifact } from "../../artifacts";
import type { Language } from "../../text/both_texts";
import { use_replies_read } from "./use_replies_read";
import { use_task_artifacts } from "./use_task_artifacts";
import type { TaskRecord, TaskResult } from "../../state";
import { FileKindIcon } from "../attachments/FileKindIcon";
import { Badge, Button, EmptyState, FileIcon, IconButton, PreviewIcon, Tooltip, INITIAL_RECT, observe_laid_out_rect, use_kept_focus } from "../ui";
import { artifact_hint, artifact_location } from "./artifact_rows";
import { ARTIFACT_VIEW_TEXTS as T, DEMO_ROWS } from "./artifact_texts";
import { CopyArtifactButton } from "./CopyArtifactButton";
import "./artifacts.css";

interface Props {
  readonly task: TaskRecord;
  // A past run shown: only its artifacts and results.
  readonly runId: string | null;
  readonly onOpen: (artifact: TaskArtifact) => void;
  // "Submit result manually": the workbench's orchestration tab.
  readonly onSubmitResult: () => void;
  // The element the list scrolls in.
  readonly scroller: RefObject<HTMLElement | null>;
}

// The list's geometry: rows are measured as they are drawn; these are the
// first guesses. A long history lists thousands of files and links, of which
// only the rows in and near the view are in the document.
const ROW_ESTIMATE_PX = 56;
const OVERSCAN_ROWS = 8;

// The artifacts listed for the task, or for one of its runs (found among
// that run's own); undefined while a long history's list is being found.
export function use_listed_artifacts(task: TaskRecord, run_id: string | null, language: Language): readonly TaskArtifact[] | undefined {
  const all = use_task_artifacts(task, language, run_id === null);
  const read = use_replies_read(task);
  const run_read = run_id !== null && read(run_id);
  const of_run = useMemo(() => (!run_read ? undefined
    : collect_run_artifacts(task, run_id, language).filter((artifact) => artifact.runId === run_id)), [task, run_id, run_read, language]);
  return run_id === null ? all : of_run;
}

// The results listed beside them.
export function listed_results(task: TaskRecord, run_id: string | null): readonly TaskResult[] {
  const results = task.results ?? [];
  return run_id === null ? results : results.filter((result) => result.runId === run_id);
}

// Where a row of the windowed list sits, and its place among all the rows.
interface Placement {
  readonly "data-index": number;
  readonly "aria-posinset": number;
  readonly "aria-setsize": number;
  readonly ref: (element: HTMLLIElement | null) => void;
  readonly style: CSSProperties;
}

interface ArtifactRowProps {
  readonly task: TaskRecord;
  readonly artifact: TaskArtifact;
  readonly onOpen: (artifact: TaskArtifact) => void;
  readonly place: Placement;
}

function ArtifactRow({ task, artifact, onOpen, place }: ArtifactRowProps) {
  const { pick_text: pick } = use_language();
  const [failed, set_failed] = useState(false);
  const hint = artifact_hint(task, artifact, pick);
  return (
    <li className="artifact-row" data-source={artifact.source} {...place}>
      <FileKindIcon name={artifact.name} kind={artifact.kind} />
      <div className="artifact-row-text">
        <Tooltip content={hint.map((line) => <div key={line}>{line}</div>)}>
          <Button variant="ghost" size="sm" className="artifact-row-name" onClick={() => onOpen(artifact)}>{artifact.name}</Button>
        </Tooltip>
        <span className="artifact-row-location">{artifact_location(artifact) ?? pick(T.reply_content)}</span>
        {failed && <span className="artifact-row-failure" role="alert">{pick(T.copy_failed)}</span>}
      </div>
      <div className="artifact-row-actions">
        <CopyArtifactButton artifact={artifact} onFailure={set_failed} />
        <IconButton
          size="sm"
          label={pick(T.preview) + artifact.name}
          icon={<PreviewIcon size={14} aria-hidden="true" />}
          onClick={() => onOpen(artifact)}
        />
      </div>
    </li>
  );
}

function ResultRow({ result, place }: { readonly result: TaskResult; readonly place: Placement }) {
  const { pick_text: pick } = use_language();
  const source = result.evidence.trim() === "" ? pick(T.no_source) : result.evidence;
  return (
    <li className="artifact-row" data-result {...place}>
      <span className="artifact-row-icon" aria-hidden="true"><FileIcon size={14} /></span>
      <div className="artifact-row-text">
        <Tooltip content={<><div>{result.summary}</div><div>{source}</div></>}>
          <span className="artifact-row-summary" tabIndex={0}>{result.summary}</span>
        </Tooltip>
      </div>
      <Badge tone={result.verdict === "accepted" ? "success" : "warning"}>
        {pick(result.verdict === "accepted" ? T.accepted : T.pending_review)}
      </Badge>
    </li>
  );
}

// The "Artifacts" tab: the task's artifacts, newest first, then its results.
export function ArtifactList({ task, runId, onOpen, onSubmitResult, scroller }: Props) {
  const { pick_text: pick, language } = use_language();
  const artifacts = use_listed_artifacts(task, runId, language);
  const results = listed_results(task, runId);
  if (task.demo === true) {
    return (
      <ul className="artifact-list" aria-label={pick(T.list)}>
        {DEMO_ROWS.map((row) => (
          <li key={row.name} className="artifact-row" data-example>
            <FileKindIcon name={row.name} />
            <div className="artifact-row-text">
              <span className="artifact-row-name">{row.name}</span>
              <span className="artifact-row-location">{row.location}</span>
            </div>
            <Tooltip content={pick(T.example_note)}>
              <span tabIndex={0}><Badge>{pick(T.example)}</Badge></span>
            </Tooltip>
          </li>
        ))}
      </ul>
    );
  }
  if (artifacts === undefined) {
    return (
      <p className="artifact-finding" role="status" aria-busy="true">
        <span className="spinner" aria-hidden="true" />{pick(T.finding)}
      </p>
    );
  }
  if (artifacts.length === 0 && results.length === 0) {
    return (
      <EmptyState icon={<FileIcon size={20} />} title={pick(T.empty_title)} className="artifact-empty">
        <p>{pick(T.empty_body)}</p>
        <Button variant="primary" onClick={onSubmitResult}>{pick(T.submit_result)}</Button>
      </EmptyState>
    );
  }
  return <WindowedRows task={task} artifacts={artifacts} results={results} onOpen={onOpen} scroller={scroller} label={pick(T.list)} />;
}

type Row = { readonly artifact: TaskArtifact } | { readonly result: TaskResult };

interface RowsProps {
  readonly task: TaskRecord;
  readonly artifacts: readonly TaskArtifact[];
  readonly results: readonly TaskResult[];
  readonly onOpen: (artifact: TaskArtifact) => void;
  readonly scroller: RefObject<HTMLElement | null>;
  readonly label: string;
}

// The artifacts, then the results, as one windowed list. A row holding the
// focus stays in the document while it is scrolled away, so the keyboard
// keeps its place.
function WindowedRows({ task, artifacts, results, onOpen, scroller, label }: RowsProps) {
  const rows = useMemo<readonly Row[]>(
    () => [...artifacts.map((artifact) => ({ artifact })), ...results.map((result) => ({ result }))],
    [artifacts, results],
  );
  const [list, set_list] = useState<HTMLUListElement | null>(null);
  const { range_extractor, on_focus, on_blur } = use_kept_focus();
  // Where the list begins within what scrolls (the pane's padding above it).
  const [margin, set_margin] = useState(0);
  useLayoutEffect(() => {
    const outer = scroller.current;
    if (list === null || outer === null) return;
    set_margin(list.getBoundingClientRect().top - outer.getBoundingClientRect().top + outer.scrollTop);
  }, [list, scroller]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => (list === null ? null : scroller.current),
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan: OVERSCAN_ROWS,
    initialRect: INITIAL_RECT,
    observeElementRect: observe_laid_out_rect,
    scrollMargin: margin,
    getItemKey: (index) => {
      const row = rows[index];
      return row === undefined ? index : "artifact" in row ? row.artifact.id : `result:${row.result.id}`;
    },
    rangeExtractor: range_extractor,
  });
  return (
    <ul
      ref={set_list}
      className="artifact-list"
      data-windowed=""
      aria-label={label}
      style={{ height: virtualizer.getTotalSize() }}
      onFocus={on_focus}
      onBlur={on_blur}
    >
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        const place: Placement = {
          "data-index": item.index,
          "aria-posinset": item.index + 1,
          "aria-setsize": rows.length,
          ref: virtualizer.measureElement,
          style: { transform: `translateY(${item.start - margin}px)` },
        };
        return "artifact" in row
          ? <ArtifactRow key={item.key} task={task} artifact={row.artifact} onOpen={onOpen} place={place} />
          : <ResultRow key={item.key} result={row.result} place={place} />;
      })}
    </ul>
  );
}
