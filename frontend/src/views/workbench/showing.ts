import { createContext, useContext, useState } from "react";

// Which showing of its page the workbench is in, counted by the root view:
// the tasks page and the workbench page hold the same workbench, kept as the
// page changes, and each showing starts as a workbench drawn anew would (the
// conversation tab at the latest run, followed at its end).
export const WorkbenchShowingContext = createContext(0);

// The count of the page's showings, one more each time the page changes.
export function use_page_showing<Page>(page: Page): number {
  const [showing, set_showing] = useState({ page, count: 0 });
  if (showing.page === page) return showing.count;
  set_showing({ page, count: showing.count + 1 });
  return showing.count + 1;
}

// True in the render that begins a new showing (and calls `reset` there).
export function use_new_showing(reset: () => void): number {
  const showing = useContext(WorkbenchShowingContext);
  const [seen, set_seen] = useState(showing);
  if (seen !== showing) {
    set_seen(showing);
    reset();
  }
  return showing;
}
