import { lazy, Suspense, useEffect, type ComponentProps } from "react";
import { use_workspace_view } from "../store/use_workspace_store";
import { load_markdown_message } from "../views/markdown/LazyMarkdownMessage";

// The workbench and the Markdown renderer below it are chunks of their own:
// the page's first frame never waits for them.
const load_workbench = () => import("../views/workbench/WorkspaceWorkbench");

const WorkspaceWorkbench = lazy(() => load_workbench().then((module) => ({ default: module.WorkspaceWorkbench })));

// The active task's workbench once the workspace is loaded; an empty, busy
// frame in its place while its chunk arrives.
export function LazyWorkbench(props: ComponentProps<typeof WorkspaceWorkbench>) {
  const loaded = use_workspace_view((view) => view.state !== null);
  // Both chunks are fetched once the stored workspace has been read, while the
  // store still settles it, so that they are in when it shows; never for a
  // workspace that failed to load.
  const coming = use_workspace_view((view) => view.summaryLoaded && view.error === "");
  useEffect(() => {
    if (coming) void Promise.all([load_workbench(), load_markdown_message()]);
  }, [coming]);
  if (!loaded) return null;
  return (
    <Suspense fallback={<div className="workspace-workbench" aria-busy="true" />}>
      <WorkspaceWorkbench {...props} />
    </Suspense>
  );
}
