// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "./fake_ipc";

afterEach(leave_native_shell);

describe("the fake native shell", () => {
  it("runs the real transport in desktop mode and goes back to the preview after", async () => {
    const ipc = new FakeNativeIpc().answer("storage_info", (args: unknown) => ({ echoed: args }));
    const bridge = await in_native_shell(ipc, () => import("../shell/native_bridge"));
    expect(bridge.is_native_shell).toBe(true);
    await expect(bridge.invoke("storage_info", { a: 1 })).resolves.toEqual({ echoed: { a: 1 } });
    await expect(bridge.invoke("nope")).rejects.toBe("Command nope not found");
    expect(ipc.calls).toEqual([{ command: "storage_info", args: { a: 1 } }, { command: "nope", args: {} }]);
    leave_native_shell();
    expect((await import("../shell/native_bridge")).is_native_shell).toBe(false);
  });

  it("delivers events to listeners until they stop listening", async () => {
    const ipc = new FakeNativeIpc();
    const { listen } = await in_native_shell(ipc, () => import("../shell/native_bridge"));
    const seen: unknown[] = [];
    const unlisten = await listen<number>("runtime-event", (event) => seen.push(event.payload));
    ipc.emit("runtime-event", 1);
    ipc.emit("other-event", 2);
    expect(ipc.listening("runtime-event")).toBe(1);
    await unlisten();
    ipc.emit("runtime-event", 3);
    expect(seen).toEqual([1]);
    expect(ipc.listening("runtime-event")).toBe(0);
  });
});
