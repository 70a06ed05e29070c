import { useLanguage } from "../i18n/LanguageProvider";
import { use_workspace_store } from "../store/use_workspace_store";

const loading_texts = {
  goals: { zh: "正在加载目标…", en: "Loading goals…" },
  local: { zh: "正在加载本地数据…", en: "Loading local data…" },
};

// The workspace as far as views exist: loading (of the goals, on the goals
// page), the store's error (a failed save keeps its "Retry" until a later save
// succeeds), and the active task's title.
export function WorkspaceView({ loading = "local" }: { loading?: keyof typeof loading_texts }) {
  const { state, error, saved, saveFailed, retrySave, clearError } = use_workspace_store();
  const { pick_text: pick } = useLanguage();
  const phase = state !== null ? "ready" : error !== "" ? "failed" : "loading";
  const active = state?.tasks.find((task) => task.id === state.activeTaskId);
  return (
    <section className="workspace-state" id="workspace" data-state={phase} data-saved={saved ? "true" : "false"}>
      {phase === "loading" && <p className="loading">{pick(loading_texts[loading])}</p>}
      {error !== "" && (
        <div className="workspace-error" role="alert">
          <span className="message">{error}</span>
          {saveFailed && (
            <button type="button" onClick={() => void retrySave().catch(() => undefined)}>
              {pick({ zh: "重试", en: "Retry" })}
            </button>
          )}
          {state !== null && !saveFailed && (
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
      {active !== undefined && <h2 className="active-task-title">{active.title}</h2>}
    </section>
  );
}
