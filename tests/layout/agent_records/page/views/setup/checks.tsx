export const shown = (id: string) => (id === "traex" ? "Tx" : "⌘");
export const kind = (adapter: string) => adapter !== "codex";
export const tab = (id: string) => id === "trace";
export const typed = (value: { adapter: unknown }) => typeof value.adapter === "string";
