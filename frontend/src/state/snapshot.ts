// The workspace snapshot and its records. Snapshots are immutable values: a
// change makes new records only where something changed and shares the rest,
// so every type here is read-only all the way down.

import type { NamedPath } from "../shell/native_records";
import type { EventList } from "./event_list";
import type { AgentProfile } from "./agent_profile";
import type {
  ChatMessageKind, ChatRole, ClaudePermissionMode, CodexNetwork, CodexSandbox, FailurePolicy,
  KimiPermissionMode, LanguageSetting, MemberRunStatus, OnboardingOutcome, OrchestrationState,
  PlanStepKind, PlanStepStatus, ReasoningEffort, RuntimeAdapter, RuntimeEventKind, TaskBusinessStatus,
  TaskExecutor, TaskMode, TaskPriority, TaskResultVerdict, Theme,
} from "./enums";
import type { Goal } from "./goal";
import type { JsonValue } from "./json";

export interface WorkspaceSnapshot {
  readonly version: 1 | 2;
  readonly goals: readonly Goal[];
  readonly agents: readonly AgentProfile[];
  readonly settings: WorkspaceSettings;
  readonly tasks: readonly TaskRecord[];
  readonly activeTaskId?: string;
  readonly activeGoalId?: string;
  readonly goalExplorationInput?: string;
  readonly onboarding?: OnboardingRecord;
}

export interface WorkspaceSettings {
  readonly runtimes: readonly RuntimeConfig[];
  readonly models: readonly ModelEntry[];
  readonly providers?: readonly ProviderEntry[];
  readonly defaultRuntime?: string;
  readonly defaultMode?: TaskMode;
  readonly maxParallel?: number;
  readonly defaultDirectory?: string;
  readonly theme?: Theme;
  readonly fontFamily?: string;
  readonly language?: LanguageSetting;
  readonly backgroundImage?: NamedPath;
  readonly backgroundImageOpacity?: number;
  readonly backgroundSurfaceOpacity?: number;
}

export interface CodexPermissions {
  readonly sandbox: CodexSandbox;
  readonly network: CodexNetwork;
  readonly additionalDirectories: readonly string[];
}

export interface ClaudePermissions {
  readonly mode: ClaudePermissionMode;
  readonly additionalDirectories: readonly string[];
  readonly allowedTools: readonly string[];
  readonly disallowedTools: readonly string[];
}

export interface RuntimePermissions {
  readonly codex?: CodexPermissions;
  readonly claude?: ClaudePermissions;
  readonly kimi?: { readonly mode: KimiPermissionMode };
  readonly generic?: { readonly args: readonly string[] };
}

export interface RuntimeConfig {
  readonly id: string;
  readonly name: string;
  readonly executable: string;
  readonly adapter: RuntimeAdapter;
  readonly enabled: boolean;
  readonly args: readonly string[];
  readonly defaultModel: string;
  readonly description?: string;
  readonly permissions?: RuntimePermissions;
}

export interface ModelEntry {
  readonly id: string;
  readonly name: string;
  readonly modelId: string;
  readonly enabled: boolean;
  readonly runtimeIds: readonly string[];
  readonly providerId: string;
  readonly reasoningEffort: ReasoningEffort;
  readonly supportedReasoningEfforts?: readonly ReasoningEffort[];
  readonly supportedReasoningEffortsByRuntime?: Readonly<Record<string, readonly ReasoningEffort[]>>;
}

export interface ProviderEntry {
  readonly id: string;
  readonly name: string;
  readonly baseUrl: string;
  // The name of an environment variable; a credential value is never stored.
  readonly credentialEnv: string;
}

export interface OnboardingRecord {
  readonly version: 1;
  readonly completedAt: string;
  readonly outcome: OnboardingOutcome;
  readonly managedRuntimes: readonly RuntimeConfig[];
  // The last discovery report, kept as the discovery module wrote it.
  readonly lastScan?: JsonValue;
}

export interface TaskRecord {
  readonly id: string;
  readonly title: string;
  readonly directory: string;
  readonly workingDirectories: readonly string[];
  readonly legacyArtifactDirectory?: string;
  readonly mode: TaskMode;
  readonly members: readonly TaskMember[];
  readonly createdAt: string;
  readonly messages: readonly ChatMessage[];
  readonly runs: readonly TaskRun[];
  readonly events: EventList;
  // Saved artifact records; their layout belongs to the artifacts module.
  readonly artifacts?: readonly JsonValue[];
  readonly historyPending?: boolean;
  readonly goalId?: string;
  readonly stageId?: string;
  readonly parentTaskId?: string;
  readonly acceptance?: string;
  readonly delivery?: string;
  readonly deadline?: string;
  readonly executor?: TaskExecutor;
  readonly businessStatus?: TaskBusinessStatus;
  readonly priority?: TaskPriority;
  readonly dependencies?: readonly string[];
  readonly results?: readonly TaskResult[];
  readonly requirementsVersion?: number;
  readonly plan?: readonly PlanStep[];
  readonly orchestration?: OrchestrationState;
  readonly kind?: "goal_assistant";
  readonly demo?: boolean;
}

export interface TaskMember {
  readonly id: string;
  readonly name: string;
  readonly role: string;
  readonly instructions?: string;
  readonly runtimeId: string;
  // Empty: the runtime's default model.
  readonly modelId: string;
  readonly reasoningEffort?: ReasoningEffort;
  readonly agentProfileId?: string;
  readonly agentProfileVersion?: number;
}

export interface TaskRun {
  readonly id: string;
  readonly createdAt: string;
  readonly directory: string;
  readonly workingDirectories: readonly string[];
  readonly prompt: string;
  readonly members: readonly RunMember[];
  readonly context?: RunContext;
  readonly stepId?: string;
}

export interface RunMember extends TaskMember {
  readonly runtime: RuntimeConfig;
  readonly model: string;
  readonly effectiveReasoningEffort?: ReasoningEffort;
  // The session to resume, then the session the run reported.
  readonly sessionId?: string;
  readonly status: MemberRunStatus;
}

export interface ChatMessage {
  readonly id: string;
  readonly role: ChatRole;
  readonly text: string;
  readonly createdAt: string;
  readonly runId?: string;
  readonly memberId?: string;
  readonly streaming?: boolean;
  // Absent: "message".
  readonly kind?: ChatMessageKind;
}

export interface RuntimeEvent {
  readonly id: string;
  readonly taskId: string;
  readonly runId: string;
  readonly memberId: string;
  readonly timestamp: string;
  readonly kind: RuntimeEventKind;
  readonly text: string;
  readonly exitCode?: number | null;
}

export interface TaskResult {
  readonly id: string;
  readonly summary: string;
  readonly evidence: string;
  readonly runId?: string;
  readonly createdAt: string;
  readonly verdict: TaskResultVerdict;
  readonly requirementsVersion: number;
  readonly reviewNote?: string;
  readonly reviewedAt?: string;
}

export interface PlanStep {
  readonly id: string;
  readonly title: string;
  readonly instructions: string;
  readonly kind: PlanStepKind;
  readonly memberIds: readonly string[];
  readonly dependsOn: readonly string[];
  readonly expectedOutput: string;
  readonly failurePolicy: FailurePolicy;
  readonly status: PlanStepStatus;
  readonly runId?: string;
  readonly output?: string;
}

export interface RunContextTask {
  readonly title: string;
  readonly acceptance: string;
  readonly goalId?: string;
  readonly parentTaskId?: string;
  readonly businessStatus: TaskBusinessStatus;
  readonly deadline?: string;
  readonly delivery?: string;
  readonly requirementsVersion: number;
}

export interface RunContext {
  readonly goal?: Goal;
  readonly task: RunContextTask;
  readonly step?: PlanStep;
}

// Derived chat messages carry this prefix and are rebuilt from a member's events.
export const RUNTIME_MESSAGE_PREFIX = "runtime:";

export function runtime_message_id(run_id: string, member_id: string, output_key: string): string {
  return `${RUNTIME_MESSAGE_PREFIX}${run_id}:${member_id}:${output_key}`;
}

export function is_runtime_message(message: ChatMessage): boolean {
  return message.id.startsWith(RUNTIME_MESSAGE_PREFIX);
}
