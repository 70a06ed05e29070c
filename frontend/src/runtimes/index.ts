// The runtime settings rules: permission profiles, launch arguments that
// would override them, reasoning levels, the model and provider records.

export * from "./arguments";
export * from "./catalog";
export * from "./efforts";
export * from "./permissions";
export { RUNTIME_TEXTS } from "./messages";
export * from "./catalog_changes";
export * from "./draft_validation";
export * from "./probe_checks";
export * from "./settings_draft";
export { DRAFT_TEXTS } from "./draft_messages";
