import { useEffect } from "react";
import { use_assistant_operations } from "../../store/use_workspace_store";

// The root view recovers the history of assistant tasks whose request waits
// on it, once per run for the life of the page.
export function use_assistant_history_recovery(): void {
  const assistant = use_assistant_operations();
  useEffect(() => assistant.watch_history(), [assistant]);
}

// The root view hands every finished assistant reply to its goal.
export function use_assistant_replies(): void {
  const assistant = use_assistant_operations();
  useEffect(() => assistant.watch_replies(), [assistant]);
}
