// A scripted stand-in for the object the desktop shell injects, so that page
// tests run the real transport (shell/native_bridge.ts) in desktop mode.
// Use:
//   const ipc = new FakeNativeIpc();
//   ipc.answer("storage_info", { path: "/data", bytes: 3 });      // a value, or (args) => value
//   ipc.reject("check_app_update", "offline");                    // every call rejects
//   const pending = ipc.defer("plugin:window|set_theme");          // the next call waits
//   const wrappers = await in_native_shell(ipc, () => import("../shell/commands"));
//   ... pending.resolve(null); ipc.calls  // [{ command, args }] in call order
//   ipc.emit("runtime-event", payload);                            // to every listener
//   ipc.send(channel_id, [m1, m2]);                                // channel messages, then its end
//   afterEach(leave_native_shell);
// A command without a script rejects with "Command <name> not found", as the
// shell does; listen and unlisten are answered by the fake itself.
import { vi } from "vitest";
import type { NativeIpc } from "../shell/native_bridge";

export interface FakeCall {
  command: string;
  args: unknown;
}

type Script = { kind: "value"; answer: (args: unknown) => unknown } | { kind: "reject"; reason: unknown };

export interface Deferred {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
  // Settles once the call has been made; gives its arguments.
  readonly called: Promise<unknown>;
}

interface Waiting extends Deferred {
  arrived(args: unknown): void;
  readonly result: Promise<unknown>;
}

// Copies what the transport would send: JSON for records (a channel becomes
// {channel: id}), bytes as they are.
function as_sent(args: unknown): unknown {
  if (args === undefined) return {};
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return args;
  return JSON.parse(JSON.stringify(args)) as unknown;
}

export class FakeNativeIpc implements NativeIpc {
  readonly native = true;
  readonly calls: FakeCall[] = [];
  readonly callbacks = new Map<number, (message: unknown) => void>();
  private readonly scripts = new Map<string, Script>();
  private readonly deferred = new Map<string, Waiting[]>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private next_callback = 1;
  private next_event = 1;

  answer(command: string, answer: unknown): this {
    const reply = typeof answer === "function" ? (answer as (args: unknown) => unknown) : () => answer;
    this.scripts.set(command, { kind: "value", answer: reply });
    return this;
  }

  reject(command: string, reason: unknown): this {
    this.scripts.set(command, { kind: "reject", reason });
    return this;
  }

  // The next call of `command` waits until the test settles it.
  defer(command: string): Deferred {
    let resolve!: (value: unknown) => void;
    let reject!: (reason: unknown) => void;
    let arrived!: (args: unknown) => void;
    const result = new Promise<unknown>((yes, no) => ((resolve = yes), (reject = no)));
    const called = new Promise<unknown>((yes) => (arrived = yes));
    const entry: Waiting = { resolve, reject, called, arrived, result };
    const queue = this.deferred.get(command) ?? [];
    queue.push(entry);
    this.deferred.set(command, queue);
    return entry;
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }

  calls_of(command: string): unknown[] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  invoke = async (command: string, payload?: unknown): Promise<unknown> => {
    const args = as_sent(payload);
    this.calls.push({ command, args });
    const waiting = this.deferred.get(command)?.shift();
    if (waiting) {
      waiting.arrived(args);
      return waiting.result;
    }
    if (command === "plugin:event|listen") {
      const { event, handler } = args as { event: string; handler: number };
      const id = this.next_event++;
      this.listeners.set(id, { event, handler });
      return id;
    }
    if (command === "plugin:event|unlisten") {
      this.listeners.delete((args as { eventId: number }).eventId);
      return null;
    }
    const script = this.scripts.get(command);
    // The shell rejects with plain message texts, not errors.
    if (!script) return Promise.reject(`Command ${command} not found`);
    if (script.kind === "reject") return Promise.reject(script.reason);
    return script.answer(args);
  };

  callback = (handler: (message: unknown) => void): number => {
    const id = this.next_callback++;
    this.callbacks.set(id, handler);
    return id;
  };

  unregister = (id: number): void => {
    this.callbacks.delete(id);
  };

  // Sends a native event to every page listener of that name.
  emit(event: string, payload: unknown): void {
    for (const [id, listener] of this.listeners) {
      if (listener.event === event) this.callbacks.get(listener.handler)?.({ event, id, payload });
    }
  }

  listening(event: string): number {
    return [...this.listeners.values()].filter((listener) => listener.event === event).length;
  }

  // Delivers messages on a channel in order, then its end.
  send(channel: number, messages: unknown[]): void {
    messages.forEach((message, index) => this.callbacks.get(channel)?.({ index, message }));
    this.callbacks.get(channel)?.({ index: messages.length, end: true });
  }
}

const marker = "__VELTRANE_IPC__";

// Puts `ipc` where the shell puts its object and loads modules afresh, so
// that `is_native_shell` is computed with it; `load` imports what the test needs.
export async function in_native_shell<T>(ipc: NativeIpc, load: () => Promise<T>): Promise<T> {
  (globalThis as Record<string, unknown>)[marker] = ipc;
  vi.resetModules();
  return load();
}

// Back to the browser preview for modules loaded from now on.
export function leave_native_shell(): void {
  delete (globalThis as Record<string, unknown>)[marker];
  vi.resetModules();
}
