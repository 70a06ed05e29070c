// The page's icons by what they mean, from one icon set, so that a view
// asks for "copy" rather than for a drawing. Icons beside a text are
// aria-hidden; an icon-only button takes its name from IconButton's label.
// Each icon comes from its own module, so that what imports a few icons
// (the title bar at start) does not load the whole set.
export { default as TurnIcon } from "lucide-react/icons/activity";
export { default as ArrowDownIcon } from "lucide-react/icons/arrow-down";
export { default as ArrowLeftIcon } from "lucide-react/icons/arrow-left";
export { default as ArrowRightIcon } from "lucide-react/icons/arrow-right";
export { default as ArrowUpIcon } from "lucide-react/icons/arrow-up";
export { default as ReasoningIcon } from "lucide-react/icons/brain";
export { default as OpenDetailsIcon } from "lucide-react/icons/arrow-up-right";
export { default as CheckIcon } from "lucide-react/icons/check";
export { default as ExpandIcon } from "lucide-react/icons/chevron-down";
export { default as CollapsedIcon } from "lucide-react/icons/chevron-right";
export { default as SucceededIcon } from "lucide-react/icons/circle-check";
export { default as FailedIcon } from "lucide-react/icons/circle-x";
export { default as PausedIcon } from "lucide-react/icons/circle-pause";
export { default as WaitingIcon } from "lucide-react/icons/clock";
export { default as CopyIcon } from "lucide-react/icons/copy";
export { default as ExportIcon } from "lucide-react/icons/download";
export { default as PreviewIcon } from "lucide-react/icons/eye";
export { default as FileIcon } from "lucide-react/icons/file";
export { default as CodeFileIcon } from "lucide-react/icons/file-code";
export { default as ImageFileIcon } from "lucide-react/icons/file-image";
export { default as FileChangeIcon } from "lucide-react/icons/file-pen";
export { default as TextFileIcon } from "lucide-react/icons/file-text";
export { default as ResultIcon } from "lucide-react/icons/flag";
export { default as FolderIcon } from "lucide-react/icons/folder";
export { default as WebPageIcon } from "lucide-react/icons/globe";
export { default as GoalProgressIcon } from "lucide-react/icons/chart-pie";
export { default as FilterIcon } from "lucide-react/icons/list-filter";
export { default as StartingIcon } from "lucide-react/icons/loader-circle";
export { default as ReplyIcon } from "lucide-react/icons/message-square";
export { default as InspectorIcon } from "lucide-react/icons/panel-right";
export { default as CollapseInspectorIcon } from "lucide-react/icons/panel-right-close";
export { default as EditIcon } from "lucide-react/icons/pencil";
export { default as StartIcon } from "lucide-react/icons/play";
export { default as AddIcon } from "lucide-react/icons/plus";
export { default as RetryIcon } from "lucide-react/icons/refresh-cw";
export { default as RescanIcon } from "lucide-react/icons/rotate-cw";
export { default as OutputIcon } from "lucide-react/icons/scroll-text";
export { default as SearchIcon } from "lucide-react/icons/search";
export { default as SettingsIcon } from "lucide-react/icons/settings";
export { default as StopIcon } from "lucide-react/icons/square";
export { default as CommandIcon } from "lucide-react/icons/terminal";
export { default as WarningIcon } from "lucide-react/icons/triangle-alert";
export { default as ToolIcon } from "lucide-react/icons/wrench";
export { default as CloseIcon } from "lucide-react/icons/x";
export { default as TerminalIcon } from "lucide-react/icons/terminal";
export { default as DeleteIcon } from "lucide-react/icons/trash-2";
