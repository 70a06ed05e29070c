// The desktop shell's bridge object over a veltrane-cmd process, so that page
// tests drive the real run manager and storage: each call is one request
// line, each answer line settles its call, and each native event line reaches
// the page's listeners. Use:
//   const ipc = await CmdIpc.start({ XDG_DATA_HOME: home, PATH: `${bin}:${PATH}` });
//   const modules = await in_native_shell(ipc, () => import("../store/run_operations"));
//   ...
//   await ipc.close();   // end of input runs the application's exit sequence
// Needs $VELTRANE_CMD (set by ctest); the Node modules are typed here by the
// little the tests use of them.
import type { NativeIpc } from "../shell/native_bridge";

interface Readable {
  setEncoding(encoding: "utf8"): void;
  on(event: "data", listener: (chunk: string) => void): void;
}

interface ChildProcess {
  readonly stdin: { write(text: string): boolean; end(): void };
  readonly stdout: Readable;
  readonly stderr: Readable;
  once(event: "exit", listener: (code: number | null) => void): void;
}

interface NodeModules {
  readonly child_process: {
    spawn(command: string, args: string[], options: { env: Record<string, string | undefined> }): ChildProcess;
  };
  readonly fs: {
    mkdtempSync(prefix: string): string;
    mkdirSync(path: string, options?: { recursive: boolean }): void;
    writeFileSync(path: string, text: string, options?: { mode: number }): void;
    readFileSync(path: string, encoding: "utf8"): string;
    rmSync(path: string, options: { recursive: boolean; force: boolean }): void;
  };
  readonly os: { tmpdir(): string };
  readonly env: Record<string, string | undefined>;
}

// Loaded by name, so that the page's own type checking needs no Node types.
export async function node_modules(): Promise<NodeModules> {
  const load = (name: string) => import(/* @vite-ignore */ name) as Promise<unknown>;
  const [child_process, fs, os] = await Promise.all([load("node:child_process"), load("node:fs"), load("node:os")]);
  const { env } = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process;
  return { child_process, fs, os, env } as NodeModules;
}

interface Answer {
  readonly id?: number;
  readonly ok?: unknown;
  readonly err?: unknown;
  readonly bytes?: string;
  readonly event?: string;
  readonly payload?: unknown;
}

export class CmdIpc implements NativeIpc {
  readonly native = true;
  readonly stderr: string[] = [];
  private readonly waiting = new Map<number, { resolve(value: unknown): void; reject(reason: unknown): void }>();
  private readonly callbacks = new Map<number, (message: unknown) => void>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private next_id = 1;
  private buffered = "";
  private readonly exited: Promise<number | null>;

  private constructor(private readonly child: ChildProcess) {
    child.stdout.setEncoding("utf8");
    child.stderr.setEncoding("utf8");
    child.stdout.on("data", (chunk) => this.read(chunk));
    child.stderr.on("data", (chunk) => this.stderr.push(chunk));
    this.exited = new Promise((resolve) => child.once("exit", resolve));
  }

  static async start(env: Record<string, string | undefined>): Promise<CmdIpc> {
    const node = await node_modules();
    const cmd = node.env.VELTRANE_CMD;
    if (cmd === undefined) throw new Error("VELTRANE_CMD names no veltrane-cmd");
    return new CmdIpc(node.child_process.spawn(cmd, [], { env: { ...node.env, ...env } }));
  }

  invoke(command: string, payload: unknown = {}): Promise<unknown> {
    if (command === "plugin:event|listen") {
      const { event, handler } = payload as { event: string; handler: number };
      const id = this.next_id++;
      this.listeners.set(id, { event, handler });
      return Promise.resolve(id);
    }
    if (command === "plugin:event|unlisten") {
      this.listeners.delete((payload as { eventId: number }).eventId);
      return Promise.resolve(null);
    }
    const id = this.next_id++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.child.stdin.write(JSON.stringify({ id, cmd: command, args: payload }) + "\n");
    });
  }

  callback(handler: (message: unknown) => void): number {
    const id = this.next_id++;
    this.callbacks.set(id, handler);
    return id;
  }

  unregister(id: number): void {
    this.callbacks.delete(id);
  }

  // Ends input and waits for the exit sequence; gives the exit status.
  close(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }

  private read(chunk: string): void {
    const lines = (this.buffered + chunk).split("\n");
    this.buffered = lines.pop()!;
    for (const line of lines) {
      if (line !== "") this.receive(JSON.parse(line) as Answer);
    }
  }

  private receive(answer: Answer): void {
    if (answer.event !== undefined) {
      for (const [id, listener] of this.listeners) {
        if (listener.event === answer.event) this.callbacks.get(listener.handler)?.({ event: answer.event, id, payload: answer.payload });
      }
      return;
    }
    const call = answer.id === undefined ? undefined : this.waiting.get(answer.id);
    if (call === undefined) return;
    this.waiting.delete(answer.id!);
    if ("err" in answer) call.reject(answer.err);
    else if (answer.bytes !== undefined) call.resolve(Uint8Array.from(atob(answer.bytes), (c) => c.charCodeAt(0)));
    else call.resolve(answer.ok ?? null);
  }
}
