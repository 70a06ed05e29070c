export const pi = (settings: Settings) => settings.runtimes.find((runtime) => runtime.id === "pi");
