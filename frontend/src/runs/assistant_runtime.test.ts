// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeAdapter } from "../state";
import { runtime } from "../test-support/snapshots";
import { restrict_assistant_runtime } from "./assistant_runtime";

const own = {
  args: ["--dangerously-skip-permissions"],
  permissions: { claude: { mode: "bypassPermissions" as const, additionalDirectories: ["/"], allowedTools: ["Bash"], disallowedTools: [] } },
  defaultModel: "big", description: "mine",
};

describe("restricted assistant runtimes", () => {
  it.each<[RuntimeAdapter, string[], unknown]>([
    ["codex", [], { codex: { sandbox: "read-only", network: "inherit", additionalDirectories: [] } }],
    ["claude", [], { claude: { mode: "plan", additionalDirectories: [], allowedTools: [], disallowedTools: ["Write", "Edit", "MultiEdit", "NotebookEdit", "Bash"] } }],
    ["pi", ["--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills", "--no-prompt-templates", "--no-context-files"], undefined],
    ["kimi", [], { kimi: { mode: "manual" } }],
  ])("%s replaces the user's arguments and permissions and keeps the rest", (adapter, args, permissions) => {
    const original = deep_freeze(runtime("r", { adapter, ...own }));
    const restricted = restrict_assistant_runtime(original);
    expect(restricted).toEqual({ ...runtime("r", { adapter, defaultModel: "big", description: "mine" }), args, ...(permissions ? { permissions } : {}) });
    expect("permissions" in restricted).toBe(permissions !== undefined);
  });

  it.each([
    ["a generic runtime", runtime("g", { adapter: "generic" }), "Choose a built-in runtime for restricted goal conversations; generic CLIs are not supported yet."],
    ["a disabled runtime", runtime("c", { enabled: false }), "Connect an available runtime first."],
    ["a blank executable", runtime("c", { executable: "  " }), "Connect an available runtime first."],
  ])("refuses %s", (_name, config, message) => {
    expect(() => restrict_assistant_runtime(config)).toThrow(message);
  });
});
