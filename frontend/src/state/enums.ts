// The enumerations of the workspace snapshot. Each is a tuple of its values in
// the order the interface lists them, and the union type made from it.

export const REASONING_EFFORTS = ["inherit", "none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"] as const;
export type ReasoningEffort = (typeof REASONING_EFFORTS)[number];

export const MEMBER_RUN_STATUSES = ["running", "completed", "failed", "stopped", "interrupted"] as const;
export type MemberRunStatus = (typeof MEMBER_RUN_STATUSES)[number];
export type SettledMemberStatus = Exclude<MemberRunStatus, "running">;

export function is_settled_status(status: MemberRunStatus): status is SettledMemberStatus {
  return status !== "running";
}

export const RUNTIME_EVENT_KINDS = ["started", "stdout", "stderr", "completed", "failed", "stopped"] as const;
export type RuntimeEventKind = (typeof RUNTIME_EVENT_KINDS)[number];
export type TerminalEventKind = "completed" | "failed" | "stopped";

export function is_terminal_kind(kind: RuntimeEventKind): kind is TerminalEventKind {
  return kind === "completed" || kind === "failed" || kind === "stopped";
}

export const TASK_BUSINESS_STATUSES = ["todo", "in_progress", "blocked", "review", "done", "cancelled"] as const;
export type TaskBusinessStatus = (typeof TASK_BUSINESS_STATUSES)[number];

export const ORCHESTRATION_STATES = ["running", "stopped", "completed"] as const;
export type OrchestrationState = (typeof ORCHESTRATION_STATES)[number];

export const PLAN_STEP_STATUSES = ["pending", "running", "review", "done", "failed"] as const;
export type PlanStepStatus = (typeof PLAN_STEP_STATUSES)[number];

export type PlanStepKind = "agent" | "human";
export type FailurePolicy = "halt" | "continue";

export const RUNTIME_ADAPTERS = ["codex", "claude", "kimi", "pi", "generic"] as const;
export type RuntimeAdapter = (typeof RUNTIME_ADAPTERS)[number];

export type TaskMode = "solo" | "team";
export type TaskExecutor = "agent" | "human";
export type TaskPriority = "low" | "normal" | "high";
export type TaskResultVerdict = "submitted" | "accepted" | "rejected";

export type ChatRole = "system" | "user" | "assistant";
export type ChatMessageKind = "message" | "reasoning";

export const THEMES = ["system", "dark", "light", "cobalt2"] as const;
export type Theme = (typeof THEMES)[number];
export type LanguageSetting = "zh" | "en" | "system";

export type OnboardingOutcome = "imported" | "manual" | "deferred" | "configured";

export type CodexSandbox = "inherit" | "read-only" | "workspace-write" | "danger-full-access";
export type CodexNetwork = "inherit" | "deny" | "allow";
export type ClaudePermissionMode = "inherit" | "manual" | "acceptEdits" | "plan" | "dontAsk" | "bypassPermissions";
export type KimiPermissionMode = "auto" | "manual";
