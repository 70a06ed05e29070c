import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { open_artifact_file } from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import type { NoticeOptions } from "../../store/notices";
import type { BothTexts } from "../../text/both_texts";
import { Button, FolderIcon } from "../ui";
import "./export_note.css";

export const EXPORT_TEXTS = {
  exported: { zh: "已导出：", en: "Exported: " },
  show_in_files: { zh: "在文件管理器中显示", en: "Show in File Manager" },
  no_task: { zh: "没有打开的任务。", en: "No task is open." },
};

// The exported file shown in the file manager: its folder, with it selected.
export function reveal_exported_file(path: string): Promise<void> {
  const folder = path.slice(0, path.lastIndexOf("/")) || "/";
  return open_artifact_file(folder, path, true);
}

// Where an export went, as a notice: the path, and in the desktop application
// a way to the file (whose failure is a notice of its own). The browser
// preview's export is a download whose name is all there is to tell.
export function export_notice(path: string, pick: (texts: BothTexts) => string, failed: (error: unknown) => void): [string, NoticeOptions] {
  const text = pick(EXPORT_TEXTS.exported) + path;
  if (!is_native_shell) return [text, {}];
  return [text, { action: { label: pick(EXPORT_TEXTS.show_in_files), run: () => void reveal_exported_file(path).catch(failed) } }];
}

// Where an export went, in the place it was asked for: the path, and in the
// desktop application a button to the file.
export function ExportedPath({ path, className }: { readonly path: string; readonly className?: string }) {
  const { pick_text: pick, failure_message } = use_language();
  const [error, set_error] = useState<string | null>(null);
  return (
    <div className="export-note">
      <p className={className} role="status">{pick(EXPORT_TEXTS.exported)}<span className="export-note-path">{path}</span></p>
      {is_native_shell && (
        <Button size="sm" className="export-note-reveal" onClick={() => {
          set_error(null);
          reveal_exported_file(path).catch((failure: unknown) => set_error(failure_message(failure)));
        }}>
          <FolderIcon aria-hidden="true" size={14} />
          {pick(EXPORT_TEXTS.show_in_files)}
        </Button>
      )}
      {error !== null && <p className="export-note-error" role="alert">{error}</p>}
    </div>
  );
}
