// Running a task's plan: which steps may start, moving steps on once their
// runs end.
export * from "./ready_plan_steps";
export * from "./settle_plan_steps";
