// The page's view of the application's self-update: check, download with
// verification, install, restart. One operation at a time; checks by itself
// once the workspace is ready and every six hours; an install or restart
// only when the root view says no work could be lost.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { failure_text } from "../../shell/native_bridge";
import { app_version } from "../../shell/app_version";
import * as shell_commands from "../../shell/commands";
import { is_native_shell } from "../../shell/native_bridge";
import type { UpdateDownloadEvent, UpdateInfo } from "../../shell/native_records";

export const UPDATE_CHECK_INTERVAL = 21_600_000;

export type UpdatePhase =
  | "idle" | "checking" | "current" | "available" | "downloading" | "downloaded" | "installing" | "installed" | "restarting";
export type UpdateStage = "check" | "download" | "install" | "restart";

export interface UpdateState {
  readonly phase: UpdatePhase;
  readonly info: UpdateInfo;
  readonly checkedAt?: string;
  readonly downloadedBytes: number;
  readonly totalBytes?: number;
  readonly error?: { readonly stage: UpdateStage; readonly message: string };
}

export type UpdateCommands = Pick<typeof shell_commands, "check_update" | "download_update" | "install_update" | "restart_after_update">;

export interface AppUpdateOptions {
  readonly ready: boolean;
  readonly canApplyUpdate: () => boolean;
  readonly onAvailable: (info: UpdateInfo) => void;
  readonly commands?: UpdateCommands;
  readonly desktop?: boolean;
}

export interface AppUpdate extends UpdateState {
  readonly desktop: boolean;
  readonly check: () => Promise<void>;
  readonly download: () => Promise<void>;
  readonly install: () => Promise<void>;
  readonly restart: () => Promise<void>;
}

export const INITIAL_UPDATE_STATE: UpdateState = { phase: "idle", info: { currentVersion: app_version }, downloadedBytes: 0 };

const CHECKABLE: ReadonlySet<UpdatePhase> = new Set(["idle", "current", "available"]);
export const can_check = (phase: UpdatePhase) => CHECKABLE.has(phase);

// An error's message, else the value as text.
const message_of = (error: unknown) => (error instanceof Error ? error.message : failure_text(error));

export function use_app_update({
  ready, canApplyUpdate, onAvailable, commands = shell_commands, desktop = is_native_shell,
}: AppUpdateOptions): AppUpdate {
  const [state, set_state] = useState<UpdateState>(INITIAL_UPDATE_STATE);
  // The record as of now, for the operations' checks between renders.
  const current = useRef(state);
  const busy = useRef(false);
  const announced = useRef(new Set<string>());
  const mounted = useRef(true);
  const latest = useRef({ ready, canApplyUpdate, onAvailable, commands });
  latest.current = { ready, canApplyUpdate, onAvailable, commands };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const set = useCallback((change: (before: UpdateState) => UpdateState) => {
    current.current = change(current.current);
    set_state(current.current);
  }, []);

  // Takes the busy flag for one operation when `allowed` holds.
  const run = useCallback(async (allowed: (state: UpdateState) => boolean, work: () => Promise<void>) => {
    if (!desktop || busy.current || !allowed(current.current)) return;
    busy.current = true;
    try {
      await work();
    } finally {
      busy.current = false;
    }
  }, [desktop]);

  const check = useCallback(() => run((now) => latest.current.ready && can_check(now.phase), async () => {
    const before = current.current;
    set((now) => ({ ...now, phase: "checking", error: undefined }));
    try {
      const info = await latest.current.commands.check_update();
      set(() => ({ phase: info.version ? "available" : "current", info, checkedAt: new Date().toISOString(), downloadedBytes: 0 }));
      const version = info.version;
      if (version && mounted.current && !announced.current.has(version)) {
        announced.current.add(version);
        latest.current.onAvailable(info);
      }
    } catch (error) {
      set(() => ({ ...before, error: { stage: "check", message: message_of(error) } }));
    }
  }), [run, set]);

  const download = useCallback(() => run((now) => now.phase === "available" && !!now.info.version, async () => {
    set((now) => ({ ...now, phase: "downloading", error: undefined, downloadedBytes: 0, totalBytes: undefined }));
    let open = true;
    const on_message = (message: UpdateDownloadEvent) => {
      if (!open) return;
      if (message.event === "Started") set((now) => ({ ...now, totalBytes: message.data.contentLength ?? undefined }));
      else if (message.event === "Progress") set((now) => ({ ...now, downloadedBytes: now.downloadedBytes + message.data.chunkLength }));
    };
    try {
      await latest.current.commands.download_update(on_message);
      open = false;
      set((now) => ({ ...now, phase: "downloaded" }));
    } catch (error) {
      open = false;
      set((now) => ({ ...now, phase: "available", error: { stage: "download", message: message_of(error) } }));
    }
  }), [run, set]);

  const apply = useCallback((from: UpdatePhase, during: UpdatePhase, to: UpdatePhase | null, stage: UpdateStage, call: () => Promise<void>) =>
    run((now) => now.phase === from && latest.current.canApplyUpdate(), async () => {
      set((now) => ({ ...now, phase: during, error: undefined }));
      try {
        await call();
        if (to !== null) set((now) => ({ ...now, phase: to }));
      } catch (error) {
        set((now) => ({ ...now, phase: from, error: { stage, message: message_of(error) } }));
      }
    }), [run, set]);
  const install = useCallback(() =>
    apply("downloaded", "installing", "installed", "install", () => latest.current.commands.install_update()), [apply]);
  // A restart that works ends the page; nothing more happens here.
  const restart = useCallback(() =>
    apply("installed", "restarting", null, "restart", () => latest.current.commands.restart_after_update()), [apply]);

  // Once ready, a check at once and then every six hours.
  useEffect(() => {
    if (!desktop || !ready) return;
    void check();
    const timer = setInterval(() => {
      if (can_check(current.current.phase)) void check();
    }, UPDATE_CHECK_INTERVAL);
    return () => clearInterval(timer);
  }, [desktop, ready, check]);

  return useMemo(() => ({ ...state, desktop, check, download, install, restart }), [state, desktop, check, download, install, restart]);
}
