// The goal assistant's operations bound to the page's run ports, and its two
// watchers: each makes one pass after every change of the workspace (a
// burst of changes makes one pass, both on one timer) and remembers, for the
// life of the page, the runs it has dealt with.

import { active_language } from "../i18n/language";
import {
  adopt_task_proposals, apply_finished_replies, confirm_and_plan, dismiss_task_proposal, edit_goal_draft, edit_task_proposal,
  propose_tasks_again, recover_assistant_history, send_to_goal_assistant, start_goal_exploration, stop_goal_assistant,
  toggle_proposal_dependency, type AssistantPhase, type AssistantViewPorts, type DraftVersions, type GoalDraft, type ProposalField,
} from "../assistant";
import { commit_goal_change } from "../goals";
import type { TaskRun } from "../state";
import { after_changes_of } from "./after_changes";
import type { RunOperations } from "./run_operations";
import type { WorkspaceStore } from "./workspace_store";

export interface AssistantOperations {
  readonly send: (goal_id: string, input: string, phase: AssistantPhase, runtime_id?: string) => Promise<TaskRun | undefined>;
  readonly stop: (goal_id: string) => Promise<void>;
  readonly start_exploration: (view: AssistantViewPorts, text: string, runtime_id?: string) => Promise<string>;
  readonly confirm_and_plan: (
    view: AssistantViewPorts, goal_id: string, draft: GoalDraft | undefined, runtime_id: string | undefined, versions: DraftVersions | undefined,
  ) => Promise<void>;
  readonly propose_again: (view: AssistantViewPorts, goal_id: string) => Promise<void>;
  readonly edit_draft: (goal_id: string, draft: GoalDraft, versions: DraftVersions) => Promise<void>;
  readonly edit_proposal: (goal_id: string, proposal_id: string, key: ProposalField, value: string) => Promise<void>;
  readonly toggle_dependency: (goal_id: string, proposal_id: string, other_id: string, on: boolean) => Promise<void>;
  // No ids adopts every suggestion.
  readonly adopt: (goal_id: string, ids?: readonly string[]) => Promise<void>;
  readonly dismiss: (goal_id: string, proposal_id: string) => Promise<void>;
  // Each returns its stop.
  readonly watch_history: () => () => void;
  readonly watch_replies: () => () => void;
}

export function create_assistant_operations(store: WorkspaceStore, runs: RunOperations): AssistantOperations {
  const { ports } = runs;
  const update = store.update;
  const goal_change: typeof update = (transform) => commit_goal_change(update, transform);
  const tried_histories = new Set<string>();
  const applying = new Set<string>();
  const after_changes = after_changes_of(store);
  return {
    send: (goal_id, input, phase, runtime_id) => send_to_goal_assistant(ports, goal_id, input, phase, runtime_id),
    stop: (goal_id) => stop_goal_assistant(ports, goal_id),
    start_exploration: (view, text, runtime_id) => start_goal_exploration(ports, view, text, runtime_id),
    confirm_and_plan: (view, goal_id, draft, runtime_id, versions) => confirm_and_plan(ports, view, goal_id, draft, runtime_id, versions),
    propose_again: (view, goal_id) => propose_tasks_again(ports, view, goal_id),
    edit_draft: (goal_id, draft, versions) => update((snapshot) => edit_goal_draft(snapshot, goal_id, draft, versions)),
    edit_proposal: (goal_id, proposal_id, key, value) =>
      update((snapshot) => edit_task_proposal(snapshot, goal_id, proposal_id, key, value)),
    toggle_dependency: (goal_id, proposal_id, other_id, on) =>
      update((snapshot) => toggle_proposal_dependency(snapshot, goal_id, proposal_id, other_id, on)),
    adopt: (goal_id, ids) => goal_change((snapshot) => adopt_task_proposals(snapshot, goal_id, ids, active_language())),
    dismiss: (goal_id, proposal_id) => goal_change((snapshot) => dismiss_task_proposal(snapshot, goal_id, proposal_id)),
    watch_history: () => after_changes.add(() => void recover_assistant_history(ports, tried_histories)),
    watch_replies: () => after_changes.add(() => void apply_finished_replies(ports, applying)),
  };
}

// One set per run operations, so that the views below one store share what
// the watchers remember.
const by_runs = new WeakMap<RunOperations, AssistantOperations>();

export function assistant_operations_of(store: WorkspaceStore, runs: RunOperations): AssistantOperations {
  let found = by_runs.get(runs);
  if (found === undefined) {
    found = create_assistant_operations(store, runs);
    by_runs.set(runs, found);
  }
  return found;
}
