import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import {
  has_running_member, recent_tasks, shortcut_label, task_origin, workspace_counts, type Page, type WorkspaceCounts,
} from "../../navigation";
import type { TaskRecord, WorkspaceSnapshot } from "../../state";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { AddIcon, IconButton, SearchIcon } from "../ui";
import { NAV_TEXTS as T } from "./navigation_texts";
import { RunDot } from "./RunDot";

interface Props {
  readonly snapshot: WorkspaceSnapshot | null;
  readonly page: Page;
  readonly width: number;
  readonly onOpenPage: (page: Page) => void;
  // The settings page at one runtime.
  readonly onOpenRuntime: (runtime_id: string) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onStartExploring: () => void;
  readonly onOpenGoalAssistant: () => void;
  readonly onOpenPalette: () => void;
  readonly storage: ReactNode;
}

interface RecentTaskProps {
  readonly task: TaskRecord;
  readonly goals: WorkspaceSnapshot["goals"];
  readonly current: boolean;
  readonly onOpenTask: (task_id: string) => void;
}

// Redrawn only when its own task changes (or the goals, or which is current).
const RecentTask = memo(function RecentTask({ task, goals, current, onOpenTask }: RecentTaskProps) {
  const { language } = use_language();
  return (
    <li>
      <button type="button" className="recent-task" data-task-id={task.id} aria-current={current ? "true" : undefined}
        onClick={() => onOpenTask(task.id)}>
        <RunDot status={has_running_member(task) ? "running" : "idle"} />
        <span className="recent-title">{task.title}</span>
        <span className="recent-origin">{task_origin(task, goals, language)}</span>
      </button>
    </li>
  );
});

const PRIMARY: readonly { page: Page; text: keyof typeof T; count?: "goals" | "agents" | "tasks" | "running" }[] = [
  { page: "dashboard", text: "dashboard" },
  { page: "goals", text: "goals", count: "goals" },
  { page: "agents", text: "agents", count: "agents" },
  { page: "tasks", text: "tasks", count: "tasks" },
  { page: "running", text: "running", count: "running" },
];

interface PrimaryProps {
  readonly page: Page;
  readonly counts: WorkspaceCounts | null;
  readonly onOpenPage: (page: Page) => void;
}

// The primary pages with their counts; a live event changes no count, so it
// leaves them alone.
const PrimaryEntries = memo(function PrimaryEntries({ page, counts, onOpenPage }: PrimaryProps) {
  const { pick_text: pick } = use_language();
  const tasks_current = page === "tasks" || page === "workbench";
  return (
    <ul className="sidebar-primary">
      {PRIMARY.map((entry) => {
        const current = entry.page === page || (entry.page === "tasks" && tasks_current);
        return (
          <li key={entry.page}>
            <button type="button" className="sidebar-entry" data-page={entry.page} disabled={counts === null}
              aria-current={current ? "page" : undefined} onClick={() => onOpenPage(entry.page)}>
              <span>{pick(T[entry.text])}</span>
              {entry.count !== undefined && counts !== null && <span className="sidebar-count">{counts[entry.count]}</span>}
            </button>
          </li>
        );
      })}
    </ul>
  );
}, (before, after) => before.page === after.page && before.onOpenPage === after.onOpenPage && same_counts(before.counts, after.counts));

function same_counts(a: WorkspaceCounts | null, b: WorkspaceCounts | null): boolean {
  if (a === null || b === null) return a === b;
  return a.goals === b.goals && a.agents === b.agents && a.tasks === b.tasks && a.running === b.running;
}

interface FooterProps {
  readonly page: Page;
  readonly runtimes: WorkspaceSnapshot["settings"]["runtimes"] | null;
  readonly onOpenPage: (page: Page) => void;
  readonly onOpenRuntime: (runtime_id: string) => void;
  readonly onOpenGoalAssistant: () => void;
}

// The goal assistant, the runtimes and the settings at the sidebar's foot.
const SidebarFooter = memo(function SidebarFooter({ page, runtimes, onOpenPage, onOpenRuntime, onOpenGoalAssistant }: FooterProps) {
  const { pick_text: pick } = use_language();
  const [runtimes_open, set_runtimes_open] = useState(false);
  const footer = useRef<HTMLDivElement>(null);
  // A short window scrolls the sidebar: the opened list's end comes into sight.
  useEffect(() => {
    const end = footer.current?.lastElementChild;
    if (runtimes_open && end && typeof end.scrollIntoView === "function") end.scrollIntoView({ block: "nearest" });
  }, [runtimes_open]);
  const loaded = runtimes !== null;
  return (
    <div className="sidebar-footer" ref={footer}>
      <button type="button" className="sidebar-entry" disabled={!loaded} onClick={onOpenGoalAssistant}>{pick(T.goal_assistant)}</button>
      <button type="button" className="sidebar-entry" disabled={!loaded} aria-expanded={runtimes_open}
        aria-label={pick(runtimes_open ? T.collapse_runtimes : T.expand_runtimes)} onClick={() => set_runtimes_open(!runtimes_open)}>
        <span>{pick(T.runtimes)}</span>
      </button>
      {runtimes_open && runtimes !== null && (
        <ul className="sidebar-runtimes">
          {runtimes.map((runtime) => (
            <li key={runtime.id}>
              <button type="button" className="sidebar-runtime" onClick={() => onOpenRuntime(runtime.id)}>
                <RuntimeLogo runtimeId={runtime.id} adapter={runtime.adapter} />
                <span className="sidebar-runtime-name">{runtime.name}</span>
                <span className="runtime-state">{pick(runtime.enabled ? T.enabled : T.needs_setup)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="sidebar-entry" data-page="settings" disabled={!loaded}
        aria-current={page === "settings" ? "page" : undefined} onClick={() => onOpenPage("settings")}>
        <span>{pick(T.settings)}</span>
        <kbd>{shortcut_label("open_settings")}</kbd>
      </button>
    </div>
  );
});

// The workspace navigation: the primary pages with their counts, the recent
// tasks, and the goal assistant, runtimes and settings at its foot. Nothing
// in it works before the workspace is loaded.
export function Sidebar({ snapshot, page, width, onOpenPage, onOpenRuntime, onOpenTask, onStartExploring, onOpenGoalAssistant, onOpenPalette, storage }: Props) {
  const { pick_text: pick } = use_language();
  const loaded = snapshot !== null;
  const counts = snapshot === null ? null : workspace_counts(snapshot);
  const tasks_current = page === "tasks" || page === "workbench";
  return (
    <nav className="sidebar" aria-label={pick(T.navigation)} style={{ width }}>
      <div className="sidebar-top">
        <span className="product-logo" aria-hidden="true">V</span>
        <p className="sidebar-workspace">
          <span>{pick(T.workspace)}</span>
          <span className="sidebar-local">{pick(T.local)}</span>
        </p>
        <IconButton className="sidebar-search" disabled={!loaded} onClick={onOpenPalette} label={pick(T.global_search)}
          icon={<SearchIcon size={16} aria-hidden="true" />} />
      </div>
      <button type="button" className="sidebar-start" disabled={!loaded} onClick={onStartExploring}>
        <AddIcon size={16} aria-hidden="true" />
        <span>{pick(T.start_something)}</span>
      </button>
      {storage}
      <PrimaryEntries page={page} counts={counts} onOpenPage={onOpenPage} />
      {snapshot !== null && (
        <section className="sidebar-recent" aria-label={pick(T.recent_tasks)}>
          <h3>{pick(T.recent_tasks)}</h3>
          <ul>
            {recent_tasks(snapshot.tasks).map((task) => (
              <RecentTask key={task.id} task={task} goals={snapshot.goals} current={tasks_current && task.id === snapshot.activeTaskId}
                onOpenTask={onOpenTask} />
            ))}
          </ul>
        </section>
      )}
      <SidebarFooter page={page} runtimes={snapshot?.settings.runtimes ?? null} onOpenPage={onOpenPage} onOpenRuntime={onOpenRuntime}
        onOpenGoalAssistant={onOpenGoalAssistant} />
    </nav>
  );
}
