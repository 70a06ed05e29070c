// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deep_freeze } from "../../state";
import { runtime } from "../../test-support/snapshots";
import { migrate_traex_runtime } from "./traex";

const former = (args: string[], extra = {}) => deep_freeze(runtime("traex", { adapter: "generic", args, ...extra }));

describe("migrate_traex_runtime", () => {
  it.each([
    ["the stored exec form", ["exec", "--json", "--color", "always", "--model", "{model}", "--profile", "work", "{prompt}"], ["--profile", "work"]],
    ["joined and paired placeholders", ["e", "--color=never", "--model={model}", "--prompt={prompt}", "--prompt", "{prompt}", "-m", "{model}"], []],
    ["an option keeps its value even when it reads like a dropped word", ["--sandbox", "exec", "--", "--skip-git-repo-check"], ["--sandbox", "exec"]],
    ["a flag followed by a flag keeps no value", ["--fast", "--profile=x", "tail"], ["--fast", "--profile=x", "tail"]],
    ["a model option with a fixed model", ["-m", "o4", "{prompt}"], ["-m", "o4"]],
  ])("converts %s", (_name, args, expected) => {
    const migrated = migrate_traex_runtime(former(args));
    expect(migrated.adapter).toBe("codex");
    expect(migrated.args).toEqual(expected);
  });

  it("moves a generic profile's arguments and gives it a codex profile", () => {
    const migrated = migrate_traex_runtime(former(["exec"], { permissions: { generic: { args: ["--yolo"] } } }));
    expect(migrated.args).toEqual(["--yolo"]);
    expect(migrated.permissions).toEqual({ codex: { sandbox: "inherit", network: "inherit", additionalDirectories: [] } });
    const kept = { sandbox: "read-only", network: "deny", additionalDirectories: ["/x"] } as const;
    expect(migrate_traex_runtime(former([], { permissions: { generic: { args: [] }, codex: kept } })).permissions).toEqual({ codex: kept });
  });

  it("replaces only the former generic description", () => {
    expect(migrate_traex_runtime(former([], { description: "通用命令适配器；启用前确认可执行路径、参数和输入方式。" })).description)
      .toBe("使用本机 TraeX CLI 的登录与配置；与 Codex 共用执行和会话协议。");
    expect(migrate_traex_runtime(former([], { description: "mine" })).description).toBe("mine");
  });

  it.each([
    ["TraeX already on codex", runtime("traex")],
    ["another generic runtime", runtime("dsh", { adapter: "generic", args: ["exec"] })],
  ])("returns %s as the same object", (_name, subject) => {
    expect(migrate_traex_runtime(subject)).toBe(subject);
  });
});
