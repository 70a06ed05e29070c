import { useEffect } from "react";
import { use_assistant_operations } from "../../store/use_workspace_store";

// The root view recovers the history of assistant tasks whose request waits
// on it, once per run for the life of the page.
export function useAssistantHistoryRecovery(): void {
  const assistant = use_assistant_operations();
  useEffect(() => assistant.watch_history(), [assistant]);
}

// The root view hands every finished assistant reply to its goal.
export function useAssistantReplies(): void {
  const assistant = use_assistant_operations();
  useEffect(() => assistant.watch_replies(), [assistant]);
}
