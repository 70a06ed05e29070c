// The launch arguments the page refuses agree with those the run manager
// refuses: each probe is started through veltrane-cmd with a harmless
// executable, and its refusal (or not) compared with the agent's record.
// Codex's own flags never reach the comparison natively (its app server takes
// only a short list of arguments), so Codex is probed by configuration key.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CmdIpc, node_modules } from "../../test-support/cmd_ipc";
import type { RuntimeAdapter } from "../../state";
import { agent_record } from ".";
import { CLAUDE_OVERRIDES, CLAUDE_REASONING } from "./claude";
import { CODEX_PERMISSION_KEYS, CODEX_REASONING_KEYS } from "./codex";

const cmd = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env.VELTRANE_CMD;

// Flags either side knows, and some that neither refuses; with every flag
// and key of the page's lists, so none leaves one side alone unnoticed. The
// end of the options ("--") is no flag: the native session refuses it
// outright.
const FLAG_PROBES = [...new Set([
  "--permission-mode", "--permission-prompts", "--permission-prompt-tool", "--dangerously-skip-permissions",
  "--allow-dangerously-skip-permissions", "--allowedTools", "--allowed-tools", "--disallowedTools", "--disallowed-tools",
  "--add-dir", "--tools", "--settings", "--setting-sources", "--restricted", "--bare", "--safe-mode",
  "--effort", "--model", "-m", "--fallback-model", "--verbose", "--debug", "--mcp-config",
  ...CLAUDE_OVERRIDES, ...CLAUDE_REASONING,
])].filter((flag) => flag !== "--");
const KEY_PROBES = [...new Set([
  "sandbox", "sandbox_mode", "sandbox_permissions", "sandbox_workspace_write", "sandbox_read_only", "approval_policy",
  "approvals_reviewer", "permissions", "permission_profile", "features", "profiles", "profile", "projects",
  "default_permissions", "forced_auto_mode", "cwd", "experimental_use_profile", "use_legacy_landlock",
  "model_reasoning_effort", "model", "model_provider", "hide_agent_reasoning",
  ...CODEX_PERMISSION_KEYS, ...CODEX_REASONING_KEYS,
])];

interface Probe {
  readonly adapter: RuntimeAdapter;
  readonly args: readonly string[];
  readonly effort: "inherit" | "high";
}

const probes: Probe[] = [
  ...FLAG_PROBES.flatMap((flag) => (["inherit", "high"] as const).map((effort) => ({ adapter: "claude" as const, args: [flag], effort }))),
  ...KEY_PROBES.flatMap((key) => (["inherit", "high"] as const).map((effort) => ({ adapter: "codex" as const, args: ["-c", `${key}=1`], effort }))),
];

// What the page says of a probe: refused for permissions, for the reasoning
// level (asked only when a level is chosen), or not at all.
function page_verdict({ adapter, args, effort }: Probe): string {
  const record = agent_record(adapter);
  if (record.permission_override(args) !== undefined) return "permissions";
  if (effort !== "inherit" && record.reasoning_override(args) !== undefined) return "reasoning";
  return "runs";
}

function native_verdict(answer: PromiseSettledResult<unknown>): string {
  if (answer.status === "fulfilled") return "runs";
  const text = String(answer.reason);
  if (/permission/i.test(text)) return "permissions";
  if (/reasoning/i.test(text)) return "reasoning";
  return text;
}

describe.skipIf(cmd === undefined)("the page's override flags and the run manager's", () => {
  let ipc: CmdIpc;
  let remove: () => void;

  beforeAll(async () => {
    const node = await node_modules();
    const home = node.fs.mkdtempSync(`${node.os.tmpdir()}/veltrane-flags-`);
    remove = () => node.fs.rmSync(home, { recursive: true, force: true });
    ipc = await CmdIpc.start({ XDG_DATA_HOME: home });
  });

  afterAll(async () => {
    await ipc?.close();
    remove?.();
  });

  it("refuse the same arguments for the same reason", async () => {
    // One at a time: the run manager holds only so many turns at once.
    const answers: PromiseSettledResult<unknown>[] = [];
    for (const [index, probe] of probes.entries()) {
      const [answer] = await Promise.allSettled([ipc.invoke("start_run", {
        request: {
          taskId: "flags", runId: `run-${index}`, memberId: `member-${index}`,
          runtime: { id: probe.adapter, name: probe.adapter, executable: "/bin/true", adapter: probe.adapter, enabled: true, args: probe.args, defaultModel: "" },
          model: "", reasoningEffort: probe.effort, directory: "/tmp", prompt: "probe",
        },
      })]);
      answers.push(answer);
    }
    const differing = probes
      .map((probe, index) => ({ probe: `${probe.adapter} ${probe.args.join(" ")} (${probe.effort})`, page: page_verdict(probe), native: native_verdict(answers[index]) }))
      .filter(({ page, native }) => page !== native)
      .map(({ probe }) => probe);
    // Two keys the Codex record refuses on both sides, but which the run
    // manager's app-server launch lets through: its list of reserved keys
    // lacks them.
    expect(differing).toEqual([
      "codex -c features=1 (inherit)", "codex -c features=1 (high)",
      "codex -c use_legacy_landlock=1 (inherit)", "codex -c use_legacy_landlock=1 (high)",
    ]);
  }, 60_000);
});
