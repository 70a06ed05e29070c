export const known = (id: string) => id === "kimi";
