// The goal rules: definitions under versions, the versioned context with its
// change proposals, criteria checks, stages, reviews (manual and weekly),
// progress and the dashboard figures, working directories, and the undo of
// a goal change whose save failed.

export * from "./commit";
export * from "./context";
export * from "./definition";
export * from "./lifecycle";
export type { GoalOptions } from "./operation";
export * from "./progress";
export * from "./proposals";
export * from "./reviews";
export * from "./weekly";
export * from "./workspace";
export * from "./zoned_time";
export { GOAL_TEXTS } from "./messages";
