import { lazy, Suspense, useEffect, type ComponentProps } from "react";
import { after_next_paint } from "../store/after_paint";
import { use_workspace_view } from "../store/use_workspace_store";
import { load_markdown_message } from "../views/markdown/LazyMarkdownMessage";

// The workbench and the Markdown renderer below it are chunks of their own:
// the page's first frame never waits for them.
const load_workbench = () => import("../views/workbench/WorkspaceWorkbench");

const WorkspaceWorkbench = lazy(() => load_workbench().then((module) => ({ default: module.WorkspaceWorkbench })));

// Both chunks are fetched, and the Markdown renderer made ready, once the
// stored workspace has been read and the frame showing it is painted,
// whichever page the window starts on, so that the first task opened waits
// for neither; never for a workspace that failed to load. The page's frame
// calls this.
export function use_preloaded_workbench(): void {
  const coming = use_workspace_view((view) => view.summaryLoaded && view.error === "");
  useEffect(() => {
    if (coming) after_next_paint(() => void Promise.all([load_workbench(), load_markdown_message().then((module) => module.prepare_markdown())]));
  }, [coming]);
}

// The active task's workbench once the workspace is loaded; an empty, busy
// frame in its place while its chunk arrives.
export function LazyWorkbench(props: ComponentProps<typeof WorkspaceWorkbench>) {
  const loaded = use_workspace_view((view) => view.state !== null);
  if (!loaded) return null;
  return (
    <Suspense fallback={<div className="workspace-workbench" aria-busy="true" />}>
      <WorkspaceWorkbench {...props} />
    </Suspense>
  );
}
