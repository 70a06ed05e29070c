import { useMemo, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { collect_run_artifacts, type TaskArtifact } from "../../artifacts";
import type { Language } from "../../text/both_texts";
import { use_task_artifacts } from "./use_task_artifacts";
import type { TaskRecord, TaskResult } from "../../state";
import { FileKindIcon } from "../attachments/FileKindIcon";
import { Badge, Button, EmptyState, FileIcon, IconButton, PreviewIcon, Tooltip } from "../ui";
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
}

// The artifacts listed for the task, or for one of its runs (found among
// that run's own); undefined while a long history's list is being found.
export function use_listed_artifacts(task: TaskRecord, run_id: string | null, language: Language): readonly TaskArtifact[] | undefined {
  const all = use_task_artifacts(task, language, run_id === null);
  const of_run = useMemo(() => (run_id === null ? undefined
    : collect_run_artifacts(task, run_id, language).filter((artifact) => artifact.runId === run_id)), [task, run_id, language]);
  return of_run ?? all;
}

// The results listed beside them.
export function listed_results(task: TaskRecord, run_id: string | null): readonly TaskResult[] {
  const results = task.results ?? [];
  return run_id === null ? results : results.filter((result) => result.runId === run_id);
}

function ArtifactRow({ task, artifact, onOpen }: { task: TaskRecord; artifact: TaskArtifact; onOpen: (artifact: TaskArtifact) => void }) {
  const { pick_text: pick } = use_language();
  const [failed, set_failed] = useState(false);
  const hint = artifact_hint(task, artifact, pick);
  return (
    <li className="artifact-row" data-source={artifact.source}>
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

function ResultRow({ result }: { result: TaskResult }) {
  const { pick_text: pick } = use_language();
  const source = result.evidence.trim() === "" ? pick(T.no_source) : result.evidence;
  return (
    <li className="artifact-row" data-result>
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
export function ArtifactList({ task, runId, onOpen, onSubmitResult }: Props) {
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
  if (artifacts === undefined) return <ul className="artifact-list" aria-label={pick(T.list)} aria-busy="true" />;
  if (artifacts.length === 0 && results.length === 0) {
    return (
      <EmptyState icon={<FileIcon size={20} />} title={pick(T.empty_title)} className="artifact-empty">
        <p>{pick(T.empty_body)}</p>
        <Button variant="primary" onClick={onSubmitResult}>{pick(T.submit_result)}</Button>
      </EmptyState>
    );
  }
  return (
    <ul className="artifact-list" aria-label={pick(T.list)}>
      {artifacts.map((artifact) => <ArtifactRow key={artifact.id} task={task} artifact={artifact} onOpen={onOpen} />)}
      {results.map((result) => <ResultRow key={result.id} result={result} />)}
    </ul>
  );
}
