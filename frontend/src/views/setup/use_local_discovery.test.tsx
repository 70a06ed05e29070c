import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { DiscoveryReport } from "../../discovery/report";
import { discovered, report } from "../../test-support/discovery_reports";
import { use_local_discovery } from "./use_local_discovery";

// A scan per call, each settled by the test.
function scans() {
  const pending: { resolve: (value: DiscoveryReport) => void; reject: (error: unknown) => void }[] = [];
  const scan = () => new Promise<DiscoveryReport>((resolve, reject) => pending.push({ resolve, reject }));
  return { scan, pending };
}

describe("use_local_discovery", () => {
  it("keeps the newest request's answer when an older one settles later", async () => {
    const { scan, pending } = scans();
    const { result } = renderHook(() => use_local_discovery(scan));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.scan();
    });
    act(() => {
      second = result.current.scan();
    });
    expect(result.current).toMatchObject({ scanning: true, report: null, error: "" });
    const newer = report(discovered("claude"));
    await act(async () => {
      pending[1].resolve(newer);
      await second;
      pending[0].reject("local_scan_failed");
      await first;
    });
    expect(result.current).toMatchObject({ scanning: false, report: newer, error: "" });
  });

  it("keeps a failure's value, and a new scan clears it", async () => {
    const { scan, pending } = scans();
    const { result } = renderHook(() => use_local_discovery(scan));
    await act(async () => {
      const done = result.current.scan();
      pending[0].reject("local_scan_failed");
      await done;
    });
    expect(result.current).toMatchObject({ scanning: false, report: null, error: "local_scan_failed" });
    act(() => void result.current.scan());
    expect(result.current).toMatchObject({ scanning: true, error: "" });
  });
});
