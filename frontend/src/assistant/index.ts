// The goal assistant: its hidden task and prompt, sending and stopping, the
// reply block and every check of it, drafts and task proposals, and the two
// passes the root view makes over the goals.

export * from "./apply_reply";
export * from "./assistant_task";
export * from "./conversation";
export * from "./draft";
export * from "./draft_edits";
export * from "./exploration_runtime";
export { ASSISTANT_TEXTS } from "./messages";
export * from "./parse_reply";
export * from "./prompt";
export * from "./proposal_edits";
export * from "./proposals";
export * from "./records";
export { final_block_body, REPLY_LIMIT, strip_assistant_block } from "./reply_block";
export * from "./reply_text";
export * from "./typed_change";
export * from "./watchers";
export * from "./invocation";
export * from "./panel_state";
