// Runs from the page: starting a task's members with their prompts, reusing
// sessions, steering, stopping, approvals, and the run controls.
export * from "./assistant_runtime";
export * from "./capabilities";
export * from "./controls";
export * from "./group_chat_messages";
export * from "./permission_requests";
export * from "./prompt";
export * from "./run_context";
export * from "./session";
export { RUN_TEXTS } from "./messages";
export * from "./ports";
export * from "./run_input";
export * from "./start_task_run";
