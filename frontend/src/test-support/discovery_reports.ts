// Small discovery reports for the tests of the discovery rules and views.

import type { DiscoveredModel, DiscoveredRuntime, DiscoveryReport } from "../discovery/report";

const NAMES = new Map([
  ["codex", ["Codex", "codex", "codex"]],
  ["claude", ["Claude Code", "claude", "claude"]],
  ["traex", ["TraeX", "traex", "codex"]],
  ["kimi", ["Kimi CLI", "kimi", "kimi"]],
  ["pi", ["Pi", "pi", "pi"]],
  ["deepseek-harness", ["DeepSeek Harness", "dsh", "generic"]],
]);

export function model(modelId: string, extra: Partial<DiscoveredModel> = {}): DiscoveredModel {
  return { modelId, name: modelId, source: "config.toml / model", selected: false, ...extra };
}

// A runtime of the scan; found at /usr/bin/<executable> unless `found` is false.
export function discovered(id: string, extra: Partial<DiscoveredRuntime> & { found?: boolean; error?: string } = {}): DiscoveredRuntime {
  const [name, executable, adapter] = NAMES.get(id) ?? [id, id, "generic"];
  const { found = true, error = null, ...rest } = extra;
  return {
    id, name, executable, adapter,
    probe: { found, path: found ? `/usr/bin/${executable}` : "", version: found ? "1.0.0" : "", error },
    models: [], configSources: [], warnings: [],
    ...rest,
  };
}

export function report(...runtimes: DiscoveredRuntime[]): DiscoveryReport {
  return { scannedAt: "2026-12-15T10:00:00.000Z", runtimes };
}
