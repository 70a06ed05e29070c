// Running a task's plan by itself: the switch, the step prompt and the
// advancing pass.
export * from "./run_plan";
export { ORCHESTRATION_TEXTS } from "./messages";
