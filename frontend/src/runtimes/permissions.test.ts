// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type RuntimeConfig, type RuntimePermissions } from "../state";
import { runtime } from "../test-support/snapshots";
import { codex_permission_override } from "./adapters/codex";
import { validate_pi_arguments } from "./adapters/pi";
import { has_permission_override } from "./arguments";
import { bounded_text_list, default_permission_profile, is_runtime_usable, validate_runtime_permissions } from "./permissions";

const codex = (sandbox: string, extra: object = {}) => ({ codex: { sandbox, network: "inherit", additionalDirectories: [], ...extra } });
const claude = (mode: string, extra: object = {}) =>
  ({ claude: { mode, additionalDirectories: [], allowedTools: [], disallowedTools: [], ...extra } });
const with_profile = (adapter: RuntimeConfig["adapter"], args: string[], permissions?: unknown) =>
  deep_freeze(runtime("r", { adapter, args, ...(permissions !== undefined ? { permissions: permissions as RuntimePermissions } : {}) }));

describe("validate_runtime_permissions", () => {
  it.each<[string, RuntimeConfig, string | undefined]>([
    ["a -c sandbox override under a read-only profile", with_profile("codex", ["-c", "sandbox_mode=read-only"], codex("read-only")),
      "Launch argument --config (permission-related setting) overrides access permissions. Remove it or inherit runtime settings."],
    ["the same arguments under an all-inherit profile", with_profile("codex", ["-c", "sandbox_mode=read-only"], codex("inherit")), undefined],
    ["a nested profiles key in --config=", with_profile("codex", ["--config=profiles.x.y=1"], codex("read-only")),
      "Launch argument --config (permission-related setting) overrides access permissions. Remove it or inherit runtime settings."],
    ["a quoted key glued to -c", with_profile("codex", ["-c=\"approval_policy\"=never"], codex("read-only")),
      "Launch argument --config (permission-related setting) overrides access permissions. Remove it or inherit runtime settings."],
    ["-s with its value glued on", with_profile("codex", ["-sread-only"], codex("read-only")),
      "Launch argument -sread-only overrides access permissions. Remove it or inherit runtime settings."],
    ["an unrelated -c key", with_profile("codex", ["-c", "model_verbosity=low"], codex("read-only")), undefined],
    ["an unknown sandbox", with_profile("codex", [], codex("open")), "Choose a valid Codex file-access mode."],
    ["an unknown network", with_profile("codex", [], codex("inherit", { network: "maybe" })), "Choose a valid Codex network policy."],
    ["a relative directory", with_profile("codex", [], codex("workspace-write", { additionalDirectories: ["rel"] })),
      "Enter absolute paths (starting with /), one per line, up to 128 directories."],
    ["a padded directory", with_profile("codex", [], codex("workspace-write", { additionalDirectories: ["/a "] })),
      "Enter absolute paths (starting with /), one per line, up to 128 directories."],
    ["network outside workspace-write", with_profile("codex", [], codex("read-only", { network: "deny" })),
      "Extra writable directories and command network policy require Workspace write mode."],
    ["a claude plan profile with --permission-mode=plan", with_profile("claude", ["--permission-mode=plan"], claude("plan")),
      "Launch argument --permission-mode overrides access permissions. Remove it or inherit runtime settings."],
    ["an unknown claude mode", with_profile("claude", [], claude("yolo")), "Choose a valid Claude Code permission mode."],
    ["a tool rule starting with -", with_profile("claude", [], claude("plan", { allowedTools: ["-Bash"] })),
      "Enter tool rules one per line; rules cannot start with - or be empty."],
    ["a tool rule with a line break", with_profile("claude", [], claude("plan", { disallowedTools: ["Read\nWrite"] })),
      "Enter tool rules one per line; rules cannot start with - or be empty."],
    ["kimi with arguments, before its profile", with_profile("kimi", ["--x"], { kimi: { mode: "bad" } }),
      "The Kimi ACP adapter does not accept extra launch arguments. Select a model or change Kimi’s own configuration."],
    ["an unknown kimi mode", with_profile("kimi", [], { kimi: { mode: "bad" } }), "Choose a valid Kimi approval mode."],
    ["generic arguments that are no list", with_profile("generic", [], { generic: { args: "--x" } }),
      "Permission arguments must be a JSON string array with no more than 128 items."],
    ["permissions that are a list", with_profile("codex", [], []), "Invalid permission settings. Configure this runtime again."],
    ["the adapter's profile that is no object", with_profile("claude", [], { claude: "plan" }), "Invalid permission settings. Configure this runtime again."],
    ["a pi runtime is checked by its arguments alone", with_profile("pi", ["--model", "x"], codex("bad")),
      "The Pi adapter does not support argument --model; the app manages model, session, and protocol settings."],
    ["a pi runtime whose tools are limited", with_profile("pi", ["--tools", "read,grep"]), undefined],
    ["no permissions at all", with_profile("codex", ["--yolo"]), undefined],
  ])("%s", (_name, subject, message) => {
    expect(validate_runtime_permissions(subject)?.en).toBe(message);
  });
});

describe("override detection", () => {
  it.each<[string[], string | undefined]>([
    [["--dangerously-bypass-approvals-and-sandbox"], "--dangerously-bypass-approvals-and-sandbox"],
    [["--profile=work"], "--profile"],
    [["-Cdir"], "-Cdir"],
    [["-c", "features.x=true"], "--config (permission-related setting)"],
    [["--config", "'sandbox'=x"], "--config (permission-related setting)"],
    [["-c", "sandboxes=x"], undefined],
    [["-c"], undefined],
    [["--search"], undefined],
  ])("%j names %s", (args, name) => {
    expect(codex_permission_override(args)).toBe(name);
  });

  it("reads every other adapter's arguments against the Claude set", () => {
    expect(has_permission_override(runtime("g", { adapter: "generic", args: ["--add-dir=/x"] }))).toBe(true);
    expect(has_permission_override(runtime("g", { adapter: "generic", args: ["--yolo"] }))).toBe(false);
    expect(has_permission_override(runtime("c", { args: ["--yolo"] }))).toBe(true);
  });
});

describe("validate_pi_arguments", () => {
  const alone = ["--no-mcp", "--offline", "--approve", "--no-approve", "--no-tools", "--no-builtin-tools", "--no-skills",
    "--no-themes", "--no-extensions", "--no-context-files", "--no-prompt-templates"];
  const with_value = ["--tools", "--exclude-tools", "--skill", "--extension", "--system-prompt", "--append-system-prompt"];

  it("accepts each launcher flag, and the restricted goal-assistant arguments", () => {
    expect(alone.length + with_value.length).toBe(17);
    for (const flag of alone) expect(validate_pi_arguments([flag])).toBeUndefined();
    for (const flag of with_value) expect(validate_pi_arguments([flag, "value"])).toBeUndefined();
    expect(validate_pi_arguments(["--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills",
      "--no-prompt-templates", "--no-context-files"])).toBeUndefined();
  });

  it.each<[string[], string]>([
    [["--tools"], "Pi argument --tools needs a valid value."],
    [["--tools", "--offline"], "Pi argument --tools needs a valid value."],
    [["--tools", ""], "Pi argument --tools needs a valid value."],
    [["--model", "x"], "The Pi adapter does not support argument --model; the app manages model, session, and protocol settings."],
    [["--tools=read"], "The Pi adapter does not support argument --tools=read; the app manages model, session, and protocol settings."],
  ])("refuses %j", (args, message) => {
    expect(validate_pi_arguments(args)?.en).toBe(message);
  });
});

describe("bounded lists and usable runtimes", () => {
  it.each<[string, unknown, boolean]>([
    ["128 texts", Array.from({ length: 128 }, () => "x"), true],
    ["129 texts", Array.from({ length: 129 }, () => "x"), false],
    ["4096 bytes of UTF-8", ["é".repeat(2048)], true],
    ["4097 bytes of UTF-8 in fewer units", ["é".repeat(2048) + "a"], false],
    ["a NUL", ["a\0b"], false],
    ["a number", [1], false],
  ])("%s: %s", (_name, value, expected) => {
    expect(bounded_text_list(value)).toBe(expected);
  });

  it.each<[string, RuntimeConfig, boolean]>([
    ["enabled with an executable", runtime("c"), true],
    ["disabled", runtime("c", { enabled: false }), false],
    ["a blank executable", runtime("c", { executable: " " }), false],
    ["generic without the prompt", runtime("g", { adapter: "generic", args: ["{model}"] }), false],
    ["generic with the prompt", runtime("g", { adapter: "generic", args: ["-p={prompt}"] }), true],
  ])("%s", (_name, subject, expected) => {
    expect(is_runtime_usable(subject)).toBe(expected);
  });
});

describe("default_permission_profile", () => {
  it.each<[string, RuntimeConfig, RuntimePermissions]>([
    ["codex", runtime("c"), { codex: { sandbox: "danger-full-access", network: "inherit", additionalDirectories: [] } }],
    ["codex whose arguments decide", runtime("c", { args: ["--full-auto"] }), { codex: { sandbox: "inherit", network: "inherit", additionalDirectories: [] } }],
    ["claude whose arguments decide", runtime("c", { adapter: "claude", args: ["--permission-mode", "plan"] }),
      { claude: { mode: "inherit", additionalDirectories: [], allowedTools: [], disallowedTools: [] } }],
    ["kimi", runtime("k", { adapter: "kimi" }), { kimi: { mode: "auto" } }],
    ["pi, which has none", runtime("p", { adapter: "pi" }), {}],
  ])("%s", (_name, subject, expected) => {
    expect(default_permission_profile(subject)).toEqual(expected);
  });
});
