import { useCallback, useEffect, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { read_storage_info } from "../../shell/commands";
import type { StorageInfo } from "../../shell/native_records";
import type { WorkspaceSnapshot } from "../../state";
import { byte_size_text } from "../../text/byte_size";
import { EXPORT_TEXTS, ExportedPath } from "../notices/export_note";
import { Button, Card, ExportIcon, RetryIcon } from "../ui";
import { DEFAULTS_TEXTS as T } from "./defaults_texts";
import { SettingsSection } from "./SettingsSection";
import { fill } from "./settings_texts";

type Storage = { readonly kind: "loading" } | { readonly kind: "ready"; readonly info: StorageInfo } | { readonly kind: "failed"; readonly error: string };
type Export = { readonly kind: "running" } | { readonly kind: "done"; readonly path: string } | { readonly kind: "failed"; readonly error: string };

// Where the workspace is stored and how large it is (read when the section
// opens and on "Refresh"; only the latest answer is shown), and the export
// of the current task (the selected one, named here), which tells where its
// file went.
export function StorageSection({ snapshot, onExportTask }: { snapshot: WorkspaceSnapshot; onExportTask: () => Promise<string> }) {
  const { pick_text: pick, failure_message } = use_language();
  const [storage, set_storage] = useState<Storage>({ kind: "loading" });
  const request = useRef(0);
  const refresh = useCallback(() => {
    request.current += 1;
    const mine = request.current;
    set_storage({ kind: "loading" });
    read_storage_info().then(
      (info) => mine === request.current && set_storage({ kind: "ready", info }),
      (error: unknown) => mine === request.current && set_storage({ kind: "failed", error: failure_message(error) }),
    );
  }, [failure_message]);
  useEffect(() => {
    refresh();
    // Answers that come after the section closed are dropped.
    return () => void (request.current += 1);
  }, [refresh]);
  const current = snapshot.tasks.find((task) => task.id === snapshot.activeTaskId);
  const [exported, set_exported] = useState<Export | null>(null);
  // One at a time: the button waits for the export in flight.
  const export_task = () => {
    set_exported({ kind: "running" });
    onExportTask().then(
      (path) => set_exported({ kind: "done", path }),
      (error: unknown) => set_exported({ kind: "failed", error: failure_message(error) }),
    );
  };
  return (
    <SettingsSection className="settings-storage" title={pick(T.storage_title)} lead={pick(T.retention)}>
      <Card className="settings-storage-card" data-state={storage.kind}>
        <dl className="settings-facts">
          <dt>{pick(T.storage_location)}</dt>
          <dd className="settings-storage-path settings-path">{storage.kind === "ready" ? storage.info.path : storage.kind === "loading" ? pick(T.loading) : "—"}</dd>
          <dt>{pick(T.storage_size)}</dt>
          <dd className="settings-storage-size">
            {storage.kind === "ready" ? (
              <>
                <span>{byte_size_text(storage.info.bytes)}</span>
                <span className="settings-muted">{fill(pick(T.bytes_exact), storage.info.bytes.toLocaleString("en-US"))}</span>
              </>
            ) : "—"}
          </dd>
        </dl>
        {storage.kind === "failed" && <p className="settings-error" role="alert">{storage.error}</p>}
        {/* This button and the export's stay focusable while what they started runs, only refusing presses:
            disabled, they lost the focus of the person who pressed them to their neighbour, where it stayed. */}
        <Button size="sm" className="settings-storage-refresh" aria-disabled={storage.kind === "loading"}
          onClick={() => { if (storage.kind !== "loading") refresh(); }}>
          <RetryIcon aria-hidden="true" size={14} />
          {pick(T.refresh)}
        </Button>
      </Card>
      <Card className="settings-export">
        <div className="settings-export-text">
          <h3>{pick(T.export_title)}</h3>
          <p className="settings-muted">{pick(current !== undefined ? T.export_lead : EXPORT_TEXTS.no_task)}</p>
          {current !== undefined && (
            <p className="settings-export-current">{pick(T.current_task)}<span className="settings-export-title">{current.title}</span></p>
          )}
          {exported?.kind === "done" && <ExportedPath className="settings-export-done" path={exported.path} />}
          {exported?.kind === "failed" && <p className="settings-error" role="alert">{exported.error}</p>}
        </div>
        <Button className="settings-export-task" disabled={current === undefined} aria-disabled={exported?.kind === "running"}
          onClick={() => { if (exported?.kind !== "running") export_task(); }}>
          <ExportIcon aria-hidden="true" size={16} />
          {pick(T.export_task)}
        </Button>
      </Card>
    </SettingsSection>
  );
}
