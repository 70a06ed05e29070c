// Local discovery: the machine's agent tools as a scan reports them, their
// merge into the settings, the onboarding record and the diagnostics' texts.

export * from "./deep_equal";
export * from "./diagnostics";
export * from "./merge";
export * from "./messages";
export * from "./onboarding";
export * from "./report";
export * from "./setup_choices";
