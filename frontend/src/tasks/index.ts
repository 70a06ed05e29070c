// The task rules: directories, creating, editing, linking and deleting tasks,
// whether a task may run, results and their review, plan checks, which steps
// may start and how finished runs move a plan on, and the revert of a change
// whose save failed.

export * from "./acceptance";
export * from "./activity";
export * from "./create";
export * from "./create_from_dialog";
export * from "./delete_task";
export * from "./dependencies";
export * from "./directories";
export * from "./goal_change";
export * from "./members";
export * from "./plan";
export * from "./plan_edits";
export * from "./results";
export * from "./revert";
export * from "./settle_plan_steps";
export * from "./update_task";
export * from "./update_with_revert";
export { TASK_TEXTS } from "./messages";
