import { useEffect, useRef, useState, type ReactNode } from "react";
import type { TaskArtifact } from "../../artifacts";
import { failure_message } from "../../i18n/language";
import { use_language } from "../../i18n/LanguageProvider";
import { open_artifact_file, open_web_link, save_artifact_file } from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import { FileKindIcon } from "../attachments/FileKindIcon";
import {
  Button, CheckIcon, CopyIcon, ExportIcon, FolderIcon, IconButton, OpenDetailsIcon, RetryIcon,
} from "../ui";
import { artifact_location, copy_choice, type PreviewMode } from "./preview_model";
import { PREVIEW_TEXTS as T } from "./preview_texts";
import type { ArtifactContent, PreviewView } from "./use_artifact_content";

interface Props {
  readonly artifact: TaskArtifact;
  readonly mode: PreviewMode;
  readonly loaded: ArtifactContent;
  readonly onRefreshWeb: () => void;
  // Records a saved path; rejects when the record could not be stored.
  readonly onSaved?: (artifact: TaskArtifact, path: string) => Promise<void>;
}

const icon = (Icon: typeof CopyIcon, spinning = false) => <Icon size={14} aria-hidden="true" className={spinning ? "ui-spin" : undefined} />;

// The name, the status, the view switch and the actions, which run one at a time.
export function PreviewToolbar({ artifact, mode, loaded, onRefreshWeb, onSaved }: Props) {
  const { language, pick_text: pick } = use_language();
  const { content, reload, set_view, set_status } = loaded;
  const [busy, set_busy] = useState(false);
  const [failure, set_failure] = useState<{ key: string; message: string } | null>(null);
  const name = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    name.current?.focus({ preventScroll: true });
  }, [artifact.id]);
  const location = artifact_location(artifact);
  const location_text = typeof location === "string" ? location : pick(location);
  const copy = copy_choice(artifact, mode, content.text);
  // Each action clears what the last one said; a failure shows its message.
  const run = (action: () => Promise<string | null>) => {
    if (busy) return;
    set_busy(true);
    set_failure(null);
    set_status(null);
    action().then(
      (status) => set_status(status),
      (error: unknown) => set_failure({ key: content.key, message: failure_message(error, language) }),
    ).finally(() => set_busy(false));
  };
  const open = (reveal: boolean) => run(async () => {
    await open_artifact_file(artifact.directory, artifact.path ?? "", reveal);
    return null;
  });
  const save = () => run(async () => {
    const path = await save_artifact_file(artifact.name, content.text ?? "");
    if (path === null) return null;
    if (is_native_shell && onSaved !== undefined) {
      await onSaved(artifact, path).catch(() => {
        throw new Error(pick(T.saved_not_recorded_before) + path + pick(T.saved_not_recorded_after));
      });
    }
    return pick(T.file_saved);
  });
  const actions: ReactNode[] = [];
  const action = (key: string, label: string, glyph: ReactNode, on_click: () => void, title = label) => actions.push(
    <IconButton key={key} size="sm" label={label} title={title} icon={glyph} disabled={busy} onClick={on_click} />,
  );
  if (mode === "web") {
    action("browser", pick(T.open_in_browser), icon(OpenDetailsIcon), () => run(async () => {
      await open_web_link(artifact.url ?? "");
      return null;
    }));
    action("refresh-web", pick(T.refresh_web), icon(RetryIcon), onRefreshWeb);
  } else if (artifact.content === undefined && artifact.path !== undefined && artifact.path !== "") {
    action("open", pick(T.open_with_app), icon(OpenDetailsIcon), () => open(false));
    action("reveal", pick(T.show_in_files), icon(FolderIcon), () => open(true));
    action("refresh", pick(T.refresh_file), icon(RetryIcon, content.loading), () => {
      set_failure(null);
      set_status(null);
      reload();
    }, pick(T.refresh_file_hint));
  } else if (artifact.content !== undefined) {
    action("save", pick(T.save_as), icon(ExportIcon), save);
  }
  if (copy.text !== null) {
    const text = copy.text;
    action("copy", pick(copy.label), icon(CopyIcon), () => run(async () => {
      await navigator.clipboard.writeText(text);
      return pick(T.copied);
    }));
  }
  const is_text = mode === "file" || mode === "inline";
  const switch_to = (view: PreviewView) => () => set_view(view);
  return (
    <div className="preview-toolbar">
      <div className="preview-toolbar-row">
        <FileKindIcon name={artifact.name} kind={artifact.kind} />
        <h2 ref={name} className="preview-name" tabIndex={-1} title={`${artifact.name}\n${mode === "web" ? artifact.url ?? "" : location_text}`}>
          {artifact.name}
        </h2>
        {content.status !== null && (
          <span className="preview-status" role="status">
            {icon(CheckIcon)}
            {content.status}
          </span>
        )}
        {is_text && (
          <div className="preview-view-switch" role="group" aria-label={pick(T.view_switch)}>
            {(["preview", "source"] as const).map((view) => (
              <Button key={view} size="sm" variant={content.view === view ? "secondary" : "ghost"} aria-pressed={content.view === view}
                disabled={content.text === null} onClick={switch_to(view)}>
                {pick(T[view])}
              </Button>
            ))}
          </div>
        )}
        <div className="preview-actions" role="toolbar" aria-label={pick(T.actions)}>{actions}</div>
      </div>
      {failure !== null && failure.key === content.key && <p className="preview-action-error" role="alert">{failure.message}</p>}
    </div>
  );
}

