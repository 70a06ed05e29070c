import { useEffect } from "react";
import { use_run_operations } from "../../store/use_workspace_store";

// The root view keeps running plans moving for as long as it is mounted.
export function use_orchestration_passes(): void {
  const runs = use_run_operations();
  useEffect(() => runs.watch_orchestration(), [runs]);
}
