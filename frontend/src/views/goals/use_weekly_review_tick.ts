// The weekly review's tick: once the workspace has loaded, and then every 30
// seconds while the page runs, every goal whose weekly review came due gets
// it. The reviews are computed inside the store's transform, on the newest
// workspace, so an edit made meanwhile is never overwritten; a failed save
// shows as the store's error.

import { useEffect, useRef } from "react";
import { record_weekly_reviews, WEEKLY_TICK_MS } from "../../goals";
import { use_language } from "../../i18n/LanguageProvider";
import { use_workspace_operations, use_workspace_view } from "../../store/use_workspace_store";

export function use_weekly_review_tick(): void {
  const loaded = use_workspace_view((view) => view.state !== null);
  const { update } = use_workspace_operations();
  const { language } = use_language();
  const current_language = useRef(language);
  current_language.current = language;

  useEffect(() => {
    if (!loaded) return;
    const tick = () => {
      update((snapshot) => record_weekly_reviews(snapshot, { language: current_language.current })).catch(() => undefined);
    };
    tick();
    const timer = setInterval(tick, WEEKLY_TICK_MS);
    return () => clearInterval(timer);
  }, [loaded, update]);
}
