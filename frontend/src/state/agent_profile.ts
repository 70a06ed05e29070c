// Reusable agent profiles, the snapshot's `agents` list.

import type { ReasoningEffort } from "./enums";

export interface AgentProfileFields {
  readonly name: string;
  readonly role: string;
  readonly instructions: string;
  readonly description: string;
  readonly runtimeId: string;
  readonly modelId: string;
  readonly reasoningEffort?: ReasoningEffort;
}

export interface AgentProfileRevision {
  readonly version: number;
  readonly createdAt: string;
  readonly summary: string;
  readonly snapshot: AgentProfileFields;
}

export interface AgentProfile extends AgentProfileFields {
  readonly id: string;
  readonly version: number;
  readonly enabled: boolean;
  readonly assignedGoalIds: readonly string[];
  readonly createdAt: string;
  readonly updatedAt: string;
  readonly history: readonly AgentProfileRevision[];
}
