// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { DiscoveryReport } from "../discovery/report";
import { report } from "../test-support/discovery_reports";
import { shared_scan_of } from "./discovery_scan";

function deferred() {
  let settle!: { resolve: (value: DiscoveryReport) => void; reject: (error: unknown) => void };
  const promise = new Promise<DiscoveryReport>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe("shared_scan_of", () => {
  it.each([["succeeds", true], ["fails", false]])("shares the call in flight and forgets it once it %s", async (_name, succeeds) => {
    const calls = [deferred(), deferred()];
    const native = vi.fn(() => calls[native.mock.calls.length - 1].promise);
    const scan = shared_scan_of(native);
    const [first, second] = [scan(), scan()];
    expect(native).toHaveBeenCalledTimes(1);
    expect(first).toBe(second);
    if (succeeds) calls[0].resolve(report());
    else calls[0].reject("local_scan_failed");
    await first.catch(() => undefined);
    void scan();
    expect(native).toHaveBeenCalledTimes(2);
  });
});
