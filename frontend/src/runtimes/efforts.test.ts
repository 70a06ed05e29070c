// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze, type ModelEntry, type RuntimeConfig } from "../state";
import { runtime } from "../test-support/snapshots";
import { validate_model_entry, validate_provider_entry, runtime_description } from "./catalog";
import {
  effective_reasoning_effort, effort_label, effort_options, model_effort_options, runtime_supported_efforts,
  validate_model_efforts, validate_reasoning_effort,
} from "./efforts";

const model = (modelId: string, extra: Partial<ModelEntry> = {}): ModelEntry => deep_freeze({
  id: modelId, name: modelId, modelId, enabled: true, runtimeIds: ["r"], providerId: "", reasoningEffort: "inherit", ...extra,
});
const codex = runtime("r");
const claude = runtime("r", { adapter: "claude" });
const values = (runtime_: RuntimeConfig | undefined, entry?: ModelEntry) => effort_options(runtime_, entry).map((o) => o.value);

describe("effort options", () => {
  it.each<[string, RuntimeConfig | undefined, ModelEntry | undefined, string[]]>([
    ["a known codex model", codex, model("gpt-5.5"), ["inherit", "low", "medium", "high", "xhigh"]],
    ["the codex runtime's default model without an entry", runtime("r", { defaultModel: "gpt-5.6-luna" }), undefined,
      ["inherit", "low", "medium", "high", "xhigh", "max"]],
    ["an unknown codex model", codex, model("other"), ["inherit", "none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"]],
    ["an empty list for the runtime, whatever the table says", codex,
      model("gpt-5.5", { supportedReasoningEffortsByRuntime: { r: [] } }), ["inherit"]],
    ["a discovered list, filtered to the scale", codex, model("gpt-5.5", { supportedReasoningEfforts: ["high", "inherit", "bogus" as never, "high"] }),
      ["inherit", "high"]],
    ["claude opus-4-6 without xhigh", claude, model("claude-opus-4-6"), ["inherit", "low", "medium", "high", "max"]],
    ["claude sonnet-4.6: with a date suffix", claude, model("claude-sonnet-4.6-2026"), ["inherit", "low", "medium", "high", "max"]],
    ["claude opus-4-60 keeps xhigh", claude, model("claude-opus-4-60"), ["inherit", "low", "medium", "high", "xhigh", "max"]],
    ["kimi offers only what the model records for it", runtime("r", { adapter: "kimi" }), model("k", { supportedReasoningEfforts: ["low"] }), ["inherit", "low"]],
    ["kimi without a record", runtime("r", { adapter: "kimi" }), model("k"), ["inherit"]],
    ["pi", runtime("r", { adapter: "pi" }), model("p/x"), ["inherit"]],
    ["no runtime", undefined, undefined, ["inherit"]],
  ])("%s", (_name, subject, entry, expected) => {
    expect(values(subject, entry)).toEqual(expected);
  });

  it("reads only own entries of the per-runtime map", () => {
    const entry = model("gpt-5.5", { runtimeIds: ["constructor"], supportedReasoningEffortsByRuntime: JSON.parse('{"__proto__": ["low"]}') as never });
    expect(runtime_supported_efforts(runtime("constructor"), entry)).toBeUndefined();
    expect(runtime_supported_efforts(runtime("__proto__"), entry)).toEqual(["low"]);
    expect(runtime_supported_efforts(runtime("toString", { adapter: "kimi" }), model("k", { supportedReasoningEffortsByRuntime: {} }))).toBeUndefined();
  });

  it("labels the scale and shows other values as themselves", () => {
    expect(effort_label("xhigh")).toEqual({ zh: "超高 · xhigh", en: "Extra high · xhigh" });
    expect(effort_label("turbo")).toEqual({ zh: "turbo", en: "turbo" });
  });

  it("offers a model only what all its runtimes offer", () => {
    const runtimes = [runtime("a"), runtime("b", { adapter: "claude" })];
    const entry = model("claude-opus-4-6", { runtimeIds: ["a", "b", "gone"] });
    expect(model_effort_options(entry, runtimes).map((o) => o.value)).toEqual(["inherit", "low", "medium", "high", "max"]);
    expect(model_effort_options(model("x", { runtimeIds: [] }), runtimes).map((o) => o.value)).toEqual(["inherit"]);
  });
});

describe("effort checks", () => {
  const runtimes = [runtime("a"), runtime("b", { adapter: "claude" })];
  it.each<[string, ModelEntry, string | undefined]>([
    ["a discovered list with inherit", model("m", { supportedReasoningEfforts: ["inherit"] }), "The model reasoning capability data is invalid. Detect this model again."],
    ["a per-runtime map that is a list", model("m", { supportedReasoningEffortsByRuntime: [] as never }), "The model reasoning capability data is invalid. Detect this model again."],
    ["a blank runtime key", model("m", { supportedReasoningEffortsByRuntime: { " ": ["low"] } }), "The model reasoning capability data is invalid. Detect this model again."],
    ["xhigh on a model also linked to claude opus-4-6", model("claude-opus-4-6", { runtimeIds: ["a", "b"], reasoningEffort: "xhigh" }),
      "This reasoning level is not supported by all compatible runtimes. Choose another level or inherit the runtime default."],
    ["high everywhere", model("claude-opus-4-6", { runtimeIds: ["a", "b"], reasoningEffort: "high" }), undefined],
  ])("%s", (_name, entry, message) => {
    expect(validate_model_efforts(entry, runtimes)?.en).toBe(message);
  });

  it.each<[string, RuntimeConfig, unknown, string | undefined]>([
    ["a value off the scale", codex, "turbo", "Invalid reasoning level. Choose again."],
    ["a level the generic adapter cannot take", runtime("g", { adapter: "generic" }), "high",
      "This runtime uses a generic adapter. Keep reasoning at Runtime default and configure it through CLI arguments."],
    ["a level the model lacks", claude, "ultra", "The selected reasoning level is not supported by this model or runtime. Choose again."],
    ["high with --model in the codex arguments", runtime("r", { args: ["--model", "x"] }), "high",
      "Launch argument --model conflicts with the selected reasoning level. Remove it or use Runtime default."],
    ["inherit with --model in the codex arguments", runtime("r", { args: ["--model", "x"] }), "inherit", undefined],
    ["a reasoning override through -c", runtime("r", { args: ["-c", "model_reasoning_effort=low"] }), "high",
      "Launch argument --config (model or reasoning level) conflicts with the selected reasoning level. Remove it or use Runtime default."],
    ["claude -m glued", runtime("r", { adapter: "claude", args: ["-mopus"] }), "high",
      "Launch argument -mopus conflicts with the selected reasoning level. Remove it or use Runtime default."],
    ["a lone -- on kimi", runtime("r", { adapter: "kimi", args: ["--"] }), "inherit", undefined],
  ])("%s", (_name, subject, effort, message) => {
    expect(validate_reasoning_effort(subject, undefined, effort)?.en).toBe(message);
  });

  it("resolves a member's effort from its own, its model's or the runtime default", () => {
    const models = [model("gpt-5.5", { runtimeIds: ["r"], reasoningEffort: "high" }), model("gpt-5.5", { id: "off", enabled: false, reasoningEffort: "low" })];
    expect(effective_reasoning_effort({ modelId: "gpt-5.5" }, codex, models)).toBe("high");
    expect(effective_reasoning_effort({ modelId: "", reasoningEffort: "low" }, runtime("r", { defaultModel: "gpt-5.5" }), models)).toBe("low");
    expect(effective_reasoning_effort({ modelId: "other" }, codex, models)).toBe("inherit");
    expect(() => effective_reasoning_effort({ modelId: "gpt-5.5", reasoningEffort: "ultra" }, codex, models))
      .toThrow("The selected reasoning level is not supported by this model or runtime. Choose again.");
  });
});

describe("catalog records", () => {
  const runtimes = [runtime("r")];
  it.each<[string, ModelEntry, string | undefined]>([
    ["a blank model id", model(" ", { name: "x" }), "Enter a display name and the actual Model ID."],
    ["enabled without runtime", model("m", { runtimeIds: [] }), "Choose at least one compatible runtime, or disable the model to save it without a binding."],
    ["disabled without runtime", model("m", { runtimeIds: [], enabled: false }), undefined],
    ["a twin of the same source", model("twin", { id: "other" }), "This source already has the same Model ID. Edit the existing model."],
    ["bad effort data last", model("m", { supportedReasoningEfforts: ["x" as never] }), "The model reasoning capability data is invalid. Detect this model again."],
  ])("model: %s", (_name, entry, message) => {
    expect(validate_model_entry(entry, [model("twin"), entry], runtimes)?.en).toBe(message);
  });

  it.each<[string, string, string, string | undefined]>([
    ["a plain record", "OPENAI_API_KEY", "https://api.example.test/v1", undefined],
    ["managed by the runtime", "", "", undefined],
    ["a credential value", "sk-123", "", "Enter only an environment variable name, such as OPENAI_API_KEY, without an equals sign or secret value."],
    ["an assignment", "KEY=abc", "", "Enter only an environment variable name, such as OPENAI_API_KEY, without an equals sign or secret value."],
    ["a password in the address", "", "https://u:p@example.test", "Base URL must be an HTTP(S) address without a username or password."],
    ["another scheme", "", "ftp://example.test", "Base URL must be an HTTP(S) address without a username or password."],
  ])("provider: %s", (_name, credentialEnv, baseUrl, message) => {
    expect(validate_provider_entry({ id: "p", name: "P", credentialEnv, baseUrl })?.en).toBe(message);
    expect(validate_provider_entry({ id: "p", name: " ", credentialEnv, baseUrl })?.en).toBe("Enter a connection name.");
  });

  it("shows a stored built-in description in the interface language, others as written", () => {
    const stored = runtime("kimi", { description: "Runs through ACP and approves tool requests by default; model and reasoning settings come from the runtime." });
    expect(runtime_description(stored, "zh")).toBe("通过 ACP 运行，默认批准工具请求；模型与推理设置来自运行时。");
    expect(runtime_description(runtime("traex", { description: "使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。" }), "en"))
      .toBe("Uses this local CLI’s login and configuration; shares execution and session protocols with Codex.");
    expect(runtime_description(runtime("constructor", { description: "mine" }), "zh")).toBe("mine");
  });
});
