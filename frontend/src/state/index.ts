// The workspace snapshot's records, enumerations and identity helpers.

export type * from "./agent_profile";
export * from "./enums";
export type * from "./goal";
export * from "./identity";
export * from "./json";
export * from "./snapshot";
export * from "./task_positions";
export type * from "./update";
export * from "./event_list";
export { finish_steps } from "./steps";
