// What the run operations need of the page: the store, the native run
// commands, the notice channel and the run controls. The root view passes
// the real ones; tests pass fakes whose promises they settle.

import type { TaskRecord, Transform, WorkspaceSnapshot } from "../state";
import type { StartRequest } from "../shell/native_records";
import type { RunControls } from "./controls";
import { type Language, pick_text, Refusal } from "../text/both_texts";

export interface RunPorts {
  readonly controls: RunControls;
  // False in the browser preview, where nothing runs.
  readonly desktop: boolean;
  snapshot(): WorkspaceSnapshot | null;
  // Applies the transform at once; settles once saved.
  update(transform: Transform): Promise<void>;
  ensure_task_ready(task_id: string): Promise<TaskRecord>;
  language(): Language;
  active_task_id(): string | undefined;
  show_run(task_id: string, run_id: string): void;
  // One toast, already in the interface language.
  notice(text: string): void;
  start_run(request: StartRequest): Promise<void>;
  // No member stops every member of the run.
  stop_run(run_id: string, member_id: string | null): Promise<void>;
  steer_run(run_id: string, member_id: string, prompt: string): Promise<void>;
  respond_runtime_permission(run_id: string, member_id: string, request_id: string, option_id: string | null): Promise<void>;
  managed_directory(id: string): Promise<string>;
  // A change taken back when its save fails (the run controls count these).
  update_with_revert(transform: Transform): Promise<void>;
  // Everything the store holds is saved.
  saved(): boolean;
}

// A native rejection is its plain message text.
export function reason_of(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// What a toast says of a failure, in the interface language.
export function message_of(error: unknown, language: Language): string {
  return error instanceof Refusal ? pick_text(error.texts, language) : reason_of(error);
}
