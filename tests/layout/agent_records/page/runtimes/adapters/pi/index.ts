export const own = (runtime: Runtime) => runtime.id === "pi";
