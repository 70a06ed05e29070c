export * from "./pages";
export * from "./shortcuts";
export * from "./task_list";
export * from "./running";
export * from "./workspace_counts";
export * from "./palette";
export * from "./labels";
export * from "./setup";
