// Running a task's plan: which steps may start, moving steps on once their
// runs end, the switch, the step prompt and the advancing pass.
export * from "./ready_plan_steps";
export * from "./run_plan";
export * from "./settle_plan_steps";
export { ORCHESTRATION_TEXTS } from "./messages";
