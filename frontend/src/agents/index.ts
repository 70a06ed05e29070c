// Agent profiles and the task members made from them.

export * from "./members";
export * from "./profiles";
export * from "./usage";
export * from "./workspace";
export { AGENT_TEXTS, FIELD_LABELS, PROFILE_FIELDS } from "./messages";
