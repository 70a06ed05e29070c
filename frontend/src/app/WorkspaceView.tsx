import { useCallback, useRef } from "react";
import { use_language } from "../i18n/LanguageProvider";
import { use_workspace_follower, use_workspace_operations, use_workspace_view } from "../store/use_workspace_store";
import type { StoreView } from "../store/workspace_store";

const loading_texts = {
  goals: { zh: "正在加载目标…", en: "Loading goals…" },
  local: { zh: "正在加载本地数据…", en: "Loading local data…" },
};

const saved_of = (view: StoreView) => view.saved;

// The workspace's state above every page: loading (of the goals, on the goals
// page) and the store's error (a failed save keeps its "Retry" until a later
// save succeeds). Each page heads itself: the active task's title belongs to
// the workbench alone. Whether everything is saved shows as
// `data-saved`, written straight to the element: the flag flips after every
// save, and a render of its own each time would double what a live event costs.
export function WorkspaceView({ loading = "local" }: { loading?: keyof typeof loading_texts }) {
  const loaded = use_workspace_view((view) => view.state !== null);
  const error = use_workspace_view((view) => view.error);
  const saveFailed = use_workspace_view((view) => view.saveFailed);
  const { retrySave, clearError } = use_workspace_operations();
  const { pick_text: pick } = use_language();
  const section = useRef<HTMLElement>(null);
  const mark_saved = useCallback((saved: boolean) => section.current?.setAttribute("data-saved", saved ? "true" : "false"), []);
  use_workspace_follower(saved_of, mark_saved);
  const phase = loaded ? "ready" : error !== "" ? "failed" : "loading";
  return (
    <section ref={section} className="workspace-state" id="workspace" data-state={phase}>
      {phase === "loading" && <p className="loading">{pick(loading_texts[loading])}</p>}
      {error !== "" && (
        <div className="workspace-error" role="alert">
          <span className="message">{error}</span>
          {saveFailed && (
            <button type="button" onClick={() => void retrySave().catch(() => undefined)}>
              {pick({ zh: "重试", en: "Retry" })}
            </button>
          )}
          {loaded && !saveFailed && (
            <button type="button" onClick={clearError}>
              {pick({ zh: "关闭", en: "Dismiss" })}
            </button>
          )}
        </div>
      )}
      {phase === "failed" && (
        <p className="load-failure-hint">
          {pick({
            zh: "数据文件已保留。请检查应用存储目录和文件权限，然后重新打开应用。",
            en: "The data file has been preserved. Check the app storage directory and file permissions, then reopen the app.",
          })}
        </p>
      )}
    </section>
  );
}
