import { useEffect, useState } from "react";
import { failure_text, invoke, is_native_shell } from "../shell/native_bridge";
import { TitleBar } from "./TitleBar";

interface StorageInfo {
  path: string;
  bytes: number;
}

type StorageState = { kind: "loading" } | { kind: "ready"; info: StorageInfo } | { kind: "failed"; text: string };

function useStorageInfo(): StorageState {
  const [state, set_state] = useState<StorageState>(
    is_native_shell ? { kind: "loading" } : { kind: "ready", info: { path: "Browser preview storage", bytes: 0 } },
  );
  useEffect(() => {
    if (!is_native_shell) return;
    let live = true;
    invoke<StorageInfo>("storage_info").then(
      (info) => live && set_state({ kind: "ready", info }),
      (error) => live && set_state({ kind: "failed", text: failure_text(error) }),
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}

export function App() {
  const storage = useStorageInfo();
  return (
    <div className="app-frame">
      <TitleBar />
      <main className="workspace">
        <h1>Veltrane</h1>
        <p className="tagline">Pursue goals with teams of coding agents.</p>
        <section className="storage" data-state={storage.kind} id="storage-info">
          <span className="label">Storage</span>
          {storage.kind === "loading" && <span className="value">…</span>}
          {storage.kind === "ready" && <span className="value">{storage.info.path}</span>}
          {storage.kind === "failed" && <span className="value failed">{storage.text}</span>}
        </section>
      </main>
      <footer className="status-bar">{is_native_shell ? "Local desktop app" : "Browser preview"}</footer>
    </div>
  );
}
