// Fake page ports for the run operation tests: an in-memory workspace whose
// saves succeed at once unless the test holds or fails them, and native run
// commands whose answers the test settles.

import { deep_freeze, type RunMember, type RuntimeConfig, type TaskMember, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { default_settings } from "../state/defaults";
import { RunControls } from "../runs/controls";
import type { Transform } from "../state";
import type { StartRequest } from "../shell/native_records";
import type { RunPorts } from "../runs/ports";

export interface Pending {
  resolve(): void;
  reject(reason: string): void;
}

export interface FakePorts extends RunPorts {
  state: WorkspaceSnapshot;
  desktop: boolean;
  readonly calls: { command: string; args: unknown[] }[];
  readonly notices: string[];
  // The next save (update) waits for the test; the next `start_run` of a member too.
  hold_save(): Pending;
  hold_start(member_id: string): Pending;
  fail_save: string | undefined;
  refuse_start: Map<string, string>;
  refuse_steer: Map<string, string>;
}

function deferred(): Pending & { promise: Promise<void> } {
  let resolve!: () => void;
  let reject!: (reason: string) => void;
  const promise = new Promise<void>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

export const codex: RuntimeConfig = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" };

export function team_member(id: string, extra: Partial<TaskMember> = {}): TaskMember {
  return { id, name: id.toUpperCase(), role: `role ${id}`, runtimeId: "codex", modelId: "", ...extra };
}

export function team_task(id: string, extra: Partial<TaskRecord> = {}): TaskRecord {
  return {
    id, title: id, directory: "/w", workingDirectories: ["/w"], mode: "team", members: [team_member("a"), team_member("b")],
    createdAt: "2026-01-01T00:00:00.000Z", messages: [], runs: [], events: [], ...extra,
  };
}

export function running_run(id: string, members: readonly string[], extra: Partial<RunMember> = {}): TaskRecord["runs"][number] {
  return {
    id, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "p",
    members: members.map((member) => ({ ...team_member(member), runtime: codex, model: "", status: "running", ...extra })),
  };
}

export function fake_ports(tasks: readonly TaskRecord[], settings: Partial<WorkspaceSnapshot["settings"]> = {}): FakePorts {
  const held_saves: (Pending & { promise: Promise<void> })[] = [];
  const held_starts = new Map<string, Pending & { promise: Promise<void> }>();
  const ports: FakePorts = {
    state: deep_freeze({
      version: 2, goals: [], agents: [], tasks,
      settings: { ...default_settings("en"), runtimes: [codex], maxParallel: 3, ...settings },
    }),
    calls: [],
    notices: [],
    fail_save: undefined,
    refuse_start: new Map(),
    refuse_steer: new Map(),
    controls: new RunControls(),
    desktop: true,
    snapshot: () => ports.state,
    update(transform: Transform) {
      try {
        ports.state = deep_freeze(transform(ports.state));
      } catch (error) {
        return Promise.reject(error);
      }
      const held = held_saves.shift();
      if (held !== undefined) return held.promise;
      return ports.fail_save === undefined ? Promise.resolve() : Promise.reject(ports.fail_save);
    },
    ensure_task_ready: (task_id) => Promise.resolve(ports.state.tasks.find((task) => task.id === task_id)!),
    language: () => "en",
    active_task_id: () => ports.state.tasks[0]?.id,
    show_run: (task_id, run_id) => void ports.calls.push({ command: "show_run", args: [task_id, run_id] }),
    notice: (text) => void ports.notices.push(text),
    async start_run(request: StartRequest) {
      ports.calls.push({ command: "start_run", args: [request] });
      await held_starts.get(request.memberId)?.promise;
      const refusal = ports.refuse_start.get(request.memberId);
      if (refusal !== undefined) return Promise.reject(refusal);
    },
    stop_run(run_id, member_id) {
      ports.calls.push({ command: "stop_run", args: [run_id, member_id] });
      return Promise.resolve();
    },
    steer_run(run_id, member_id, prompt) {
      ports.calls.push({ command: "steer_run", args: [run_id, member_id, prompt] });
      const refusal = ports.refuse_steer.get(member_id);
      return refusal === undefined ? Promise.resolve() : Promise.reject(refusal);
    },
    respond_runtime_permission(...args) {
      ports.calls.push({ command: "respond_runtime_permission", args });
      return Promise.resolve();
    },
    managed_directory: (id) => Promise.resolve(`/managed/${id}`),
    update_with_revert: (transform) => ports.update(transform),
    saved: () => true,
    hold_save() {
      const held = deferred();
      held_saves.push(held);
      return held;
    },
    hold_start(member_id) {
      const held = deferred();
      held_starts.set(member_id, held);
      return held;
    },
  };
  return ports;
}

export function commands(ports: FakePorts, name: string): unknown[][] {
  return ports.calls.filter((call) => call.command === name).map((call) => call.args);
}

export function member_statuses(ports: FakePorts, task_id = "t"): [string, string][] {
  const task = ports.state.tasks.find((candidate) => candidate.id === task_id)!;
  return task.runs.at(-1)!.members.map((member) => [member.id, member.status]);
}

export function member_events(ports: FakePorts, task_id = "t"): [string, string, string][] {
  const task = ports.state.tasks.find((candidate) => candidate.id === task_id)!;
  return task.events.map((event) => [event.memberId, event.kind, event.text]);
}

export const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
