// Agent profiles and the task members made from them.

export * from "./members";
export * from "./profiles";
export * from "./usage";
export { AGENT_TEXTS } from "./messages";
