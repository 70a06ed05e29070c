// The page's end of the native bridge: command calls, event listening,
// callback channels and the test for the native window. The desktop shell
// puts `__VELTRANE_IPC__` into the top frame of its own page only; without it
// the page runs as a browser preview.

// `packed: false` asks for a large answer as it is rather than packed, and
// whole, in one message rather than in pieces: the page's one thread unpacks
// an answer at a cost, which outweighs what packing saves the crossing when
// that thread, with several answers in flight, is the bottleneck (a history
// read a few pages at a time).
export interface InvokeOptions {
  readonly packed?: boolean;
}

export interface NativeIpc {
  readonly native: true;
  invoke(command: string, payload?: unknown, options?: InvokeOptions): Promise<unknown>;
  callback(handler: (message: unknown) => void): number;
  unregister(id: number): void;
}

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array;

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => Promise<void>;

interface ChannelMessage<T> {
  index: number;
  message?: T;
  end?: boolean;
}

export function find_native_ipc(scope: unknown): NativeIpc | undefined {
  const candidate = (scope as { __VELTRANE_IPC__?: NativeIpc } | undefined)?.__VELTRANE_IPC__;
  return typeof candidate === "object" && candidate !== null && candidate.native === true ? candidate : undefined;
}

export class NotInNativeShell extends Error {
  constructor(command: string) {
    super(`The browser preview cannot call ${command}; open the desktop app.`);
  }
}

// A callback channel handed to a command as an argument: messages arrive with
// an index and are passed on strictly in that order; the last one releases it.
export class Channel<T> {
  readonly id: number;
  private next_index = 0;
  private held = new Map<number, ChannelMessage<T>>();

  constructor(private readonly ipc: NativeIpc, private readonly on_message: (message: T) => void) {
    this.id = ipc.callback((raw) => this.receive(raw as ChannelMessage<T>));
  }

  toJSON(): { channel: number } {
    return { channel: this.id };
  }

  private receive(message: ChannelMessage<T>): void {
    this.held.set(message.index, message);
    for (let next = this.held.get(this.next_index); next; next = this.held.get(this.next_index)) {
      this.held.delete(this.next_index);
      this.next_index += 1;
      if (next.end) {
        this.ipc.unregister(this.id);
        this.held.clear();
        return;
      }
      this.on_message(next.message as T);
    }
  }
}

export interface NativeBridge {
  readonly is_native_shell: boolean;
  // Function-typed members: they never use `this`, so they may be passed around.
  invoke: <T>(command: string, args?: InvokeArgs, options?: InvokeOptions) => Promise<T>;
  listen: <T>(event: string, handler: (event: NativeEvent<T>) => void) => Promise<Unlisten>;
  channel: <T>(on_message: (message: T) => void) => Channel<T>;
}

export function create_native_bridge(ipc: NativeIpc | undefined): NativeBridge {
  const require_ipc = (command: string): NativeIpc => {
    if (!ipc) throw new NotInNativeShell(command);
    return ipc;
  };
  return {
    is_native_shell: ipc !== undefined,
    async invoke<T>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
      return (await require_ipc(command).invoke(command, args, options)) as T;
    },
    async listen<T>(event: string, handler: (event: NativeEvent<T>) => void): Promise<Unlisten> {
      const native = require_ipc("plugin:event|listen");
      const callback = native.callback((message) => handler(message as NativeEvent<T>));
      let event_id: number;
      try {
        event_id = (await native.invoke("plugin:event|listen", { event, handler: callback })) as number;
      } catch (error) {
        native.unregister(callback);
        throw error;
      }
      return async () => {
        native.unregister(callback);
        await native.invoke("plugin:event|unlisten", { event, eventId: event_id });
      };
    },
    channel<T>(on_message: (message: T) => void): Channel<T> {
      return new Channel<T>(require_ipc("channel"), on_message);
    },
  };
}

// Computed once, when the page script loads.
export const native_bridge = create_native_bridge(find_native_ipc(globalThis));
export const is_native_shell = native_bridge.is_native_shell;
export const invoke = native_bridge.invoke;
export const listen = native_bridge.listen;

// The address under which the shell's asset scheme serves a file of its scope.
export function asset_url(path: string): string {
  return "asset://localhost" + path.split("/").map(encodeURIComponent).join("/");
}

// A rejection's text as the views show it: the message without a leading "Error: ".
export function failure_text(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : JSON.stringify(error);
  return text.startsWith("Error: ") ? text.slice("Error: ".length) : text;
}
