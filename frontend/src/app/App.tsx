import { useEffect, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { read_storage_info } from "../shell/commands";
import { is_native_shell } from "../shell/native_bridge";
import type { StorageInfo } from "../shell/native_records";
import { useWeeklyReviewTick } from "../views/goals/use_weekly_review_tick";
import { NoticeToasts } from "../views/notices/NoticeToasts";
import { useOrchestrationPasses } from "../views/runs/use_orchestration_passes";
import { useInspectorState } from "../views/workbench/use_inspector_state";
import type { LinkedArtifact } from "../views/workbench/WorkbenchPage";
import { AppFrame } from "./AppFrame";
import { LazyWorkbench } from "./LazyWorkbench";
import { WorkspaceView } from "./WorkspaceView";

type StorageState = { kind: "loading" } | { kind: "ready"; info: StorageInfo } | { kind: "failed"; error: unknown };

function useStorageInfo(): StorageState {
  const [state, set_state] = useState<StorageState>({ kind: "loading" });
  useEffect(() => {
    let live = true;
    read_storage_info().then(
      (info) => live && set_state({ kind: "ready", info }),
      (error: unknown) => live && set_state({ kind: "failed", error }),
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}

export function App() {
  const { pick_text, failure_message } = useLanguage();
  const storage = useStorageInfo();
  useWeeklyReviewTick();
  useOrchestrationPasses();
  // The workbench inspector's state lives here, above any one task's workbench.
  const [inspector, change_inspector] = useInspectorState<LinkedArtifact>();
  const storage_path = (info: StorageInfo) =>
    is_native_shell ? info.path : pick_text({ zh: "浏览器预览存储", en: "Browser preview storage" });
  const status = is_native_shell
    ? pick_text({ zh: "本地桌面应用", en: "Local desktop app" })
    : pick_text({ zh: "浏览器预览", en: "Browser preview" });
  return (
    <AppFrame status={status}>
      <h1>Veltrane</h1>
      <p className="tagline">{pick_text({ zh: "与编码智能体团队一起追求目标。", en: "Pursue goals with teams of coding agents." })}</p>
      <section className="storage" data-state={storage.kind} id="storage-info">
        <span className="label">{pick_text({ zh: "存储", en: "Storage" })}</span>
        {storage.kind === "loading" && <span className="value">…</span>}
        {storage.kind === "ready" && <span className="value">{storage_path(storage.info)}</span>}
        {storage.kind === "failed" && <span className="value failed">{failure_message(storage.error)}</span>}
      </section>
      <WorkspaceView />
      <LazyWorkbench inspector={inspector} onInspectorChange={change_inspector} />
      <NoticeToasts />
    </AppFrame>
  );
}
