// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import {
  asset_url,
  create_native_bridge,
  failure_text,
  find_native_ipc,
  NotInNativeShell,
  type NativeIpc,
} from "./native_bridge";

// A stand-in for the shell's injected object: records calls, lets the test
// deliver messages to registered callbacks.
function fake_ipc(answer: (command: string, payload: unknown) => unknown = () => null) {
  const callbacks = new Map<number, (message: unknown) => void>();
  let next = 1;
  const calls: Array<{ command: string; payload: unknown }> = [];
  const ipc: NativeIpc = {
    native: true,
    invoke: vi.fn(async (command: string, payload?: unknown) => {
      calls.push({ command, payload: JSON.parse(JSON.stringify(payload)) });
      return answer(command, payload);
    }),
    callback(handler) {
      callbacks.set(next, handler);
      return next++;
    },
    unregister(id) {
      callbacks.delete(id);
    },
  };
  const deliver = (id: number, message: unknown) => callbacks.get(id)?.(message);
  return { ipc, calls, callbacks, deliver };
}

describe("finding the native shell", () => {
  it.each([
    [{ __VELTRANE_IPC__: { native: true } }, true],
    [{ __VELTRANE_IPC__: { native: "yes" } }, false],
    [{ __VELTRANE_IPC__: null }, false],
    [{}, false],
  ])("marker %j gives %s", (scope, found) => {
    expect(find_native_ipc(scope) !== undefined).toBe(found);
  });

  it("fails every call in the browser preview", async () => {
    const bridge = create_native_bridge(undefined);
    expect(bridge.is_native_shell).toBe(false);
    await expect(bridge.invoke("storage_info")).rejects.toBeInstanceOf(NotInNativeShell);
    await expect(bridge.listen("runtime-event", () => undefined)).rejects.toBeInstanceOf(NotInNativeShell);
  });
});

describe("commands", () => {
  it("passes the payload and the native answer through unchanged", async () => {
    const { ipc, calls } = fake_ipc(() => ({ path: "/data", bytes: 3 }));
    const bridge = create_native_bridge(ipc);
    await expect(bridge.invoke("storage_info")).resolves.toEqual({ path: "/data", bytes: 3 });
    expect(calls).toEqual([{ command: "storage_info", payload: {} }]);
  });

  it("rejects with the native message", async () => {
    const ipc = fake_ipc().ipc;
    ipc.invoke = async () => Promise.reject("Command nope not found");
    await expect(create_native_bridge(ipc).invoke("nope")).rejects.toBe("Command nope not found");
  });
});

describe("events", () => {
  it("listens, delivers to the handler and unlistens", async () => {
    const { ipc, calls, callbacks, deliver } = fake_ipc((command) => (command === "plugin:event|listen" ? 7 : null));
    const bridge = create_native_bridge(ipc);
    const seen: unknown[] = [];
    const unlisten = await bridge.listen<{ n: number }>("runtime-event", (event) => seen.push(event.payload));
    const handler = (calls[0].payload as { handler: number }).handler;
    expect(calls[0]).toEqual({ command: "plugin:event|listen", payload: { event: "runtime-event", handler } });

    deliver(handler, { event: "runtime-event", id: 7, payload: { n: 1 } });
    await unlisten();
    deliver(handler, { event: "runtime-event", id: 7, payload: { n: 2 } });

    expect(seen).toEqual([{ n: 1 }]);
    expect(calls[1]).toEqual({ command: "plugin:event|unlisten", payload: { event: "runtime-event", eventId: 7 } });
    expect(callbacks.size).toBe(0);
  });

  it("drops its callback when the shell refuses to listen", async () => {
    const { ipc, callbacks } = fake_ipc();
    ipc.invoke = async () => Promise.reject("Command plugin:event|listen not allowed by ACL");
    await expect(create_native_bridge(ipc).listen("x", () => undefined)).rejects.toMatch("not allowed");
    expect(callbacks.size).toBe(0);
  });
});

describe("channels", () => {
  it("serializes as a reference and hands messages on in index order", () => {
    const { ipc, callbacks, deliver } = fake_ipc();
    const seen: string[] = [];
    const channel = create_native_bridge(ipc).channel<string>((message) => seen.push(message));
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { channel: channel.id } });

    deliver(channel.id, { index: 1, message: "second" });
    expect(seen).toEqual([]);
    deliver(channel.id, { index: 0, message: "first" });
    deliver(channel.id, { index: 3, end: true });
    expect(seen).toEqual(["first", "second"]);
    expect(callbacks.has(channel.id)).toBe(true);
    deliver(channel.id, { index: 2, message: "third" });
    expect(seen).toEqual(["first", "second", "third"]);
    expect(callbacks.has(channel.id)).toBe(false);
  });
});

describe("helpers", () => {
  it("turns a file path into an asset-scheme address", () => {
    expect(asset_url("/data/appearance/backgrounds/a b/ü.png")).toBe(
      "asset://localhost/data/appearance/backgrounds/a%20b/%C3%BC.png",
    );
  });

  it.each([
    ["Error: disk full", "disk full"],
    [new Error("Error: gone"), "gone"],
    ["plain", "plain"],
    [{ error: "image_not_found" }, '{"error":"image_not_found"}'],
  ])("shows %j as %j", (error, text) => {
    expect(failure_text(error)).toBe(text);
  });
});
