import { memo, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { BadgeStatus } from "./task_badge";
import { IconButton, InspectorIcon } from "../ui";
import { INSPECTOR_TOGGLE_ATTRIBUTE } from "./WorkbenchLayout";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";
import type { BothTexts } from "../../text/both_texts";

interface Props {
  readonly title: string;
  readonly status: BadgeStatus;
  readonly label: BothTexts;
  readonly demo: boolean;
  // The task views' buttons, kept while the task's outline stays.
  readonly actions: ReactNode;
  readonly inspectorOpen: boolean;
  readonly onToggleInspector: () => void;
}

// The task's title, status badge, buttons and the inspector's toggle; drawn
// from those alone, so that a live event which adds only output leaves it alone.
export const TaskHeader = memo(function TaskHeader({ title, status, label, demo, actions, inspectorOpen, onToggleInspector }: Props) {
  const { pick_text: pick } = use_language();
  return (
    <header className="task-header">
      <h1 className="task-title" title={title} tabIndex={-1}>{title}</h1>
      <span className="status-badge" data-status={status}>{pick(label)}</span>
      {demo && <span className="demo-badge">{pick(T.demo_task)}</span>}
      {actions}
      <IconButton
        className="inspector-toggle"
        label={pick(inspectorOpen ? T.close_inspector : T.open_inspector)}
        icon={<InspectorIcon size={16} aria-hidden="true" />}
        aria-expanded={inspectorOpen}
        onClick={onToggleInspector}
        {...{ [INSPECTOR_TOGGLE_ATTRIBUTE]: "" }}
      />
    </header>
  );
});
