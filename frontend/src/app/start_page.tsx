import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { active_language, detect_language, language_preference } from "../i18n/language";
import { native_bridge, is_native_shell } from "../shell/native_bridge";
import { notify_state_changes } from "../notifications";
import { send_native_notification } from "../shell/commands";
import { workspace_commands } from "../shell/workspace_commands";
import { preview_storage } from "../store/preview_storage";
import { desktop_storage } from "../store/storage";
import { use_workspace_view, WorkspaceStoreProvider } from "../store/use_workspace_store";
import { WorkspaceStore, type StoreView } from "../store/workspace_store";
import type { WorkspaceSettings } from "../state";
import { App } from "./App";
import { AppFrame } from "./AppFrame";
import { Appearance } from "./Appearance";

const settings_of = (view: StoreView) => view.state?.settings ?? view.storedSettings;
const summary_loaded = (view: StoreView) => view.summaryLoaded;

// Language, theme and font follow the workspace's settings: the stored ones
// from the store's one summary load until the workspace is published. Until
// the language is known the page shows its frame alone, in the default theme.
export function PageRoot() {
  const settings = (use_workspace_view(settings_of) ?? {}) as Partial<WorkspaceSettings>;
  const summaryLoaded = use_workspace_view(summary_loaded);
  return (
    <LanguageProvider preference={summaryLoaded ? language_preference(settings.language) : undefined} fallback={<AppFrame />}>
      <Appearance theme={settings.theme} fontFamily={settings.fontFamily} backgroundImage={settings.backgroundImage}
        backgroundImageOpacity={settings.backgroundImageOpacity} backgroundSurfaceOpacity={settings.backgroundSurfaceOpacity}>
        <App />
      </Appearance>
    </LanguageProvider>
  );
}

export function create_workspace_store(): WorkspaceStore {
  const storage = is_native_shell ? desktop_storage(workspace_commands(native_bridge)) : preview_storage(window.localStorage);
  return new WorkspaceStore({
    storage, language: active_language, demo_language: detect_language,
    notifications: {
      notify_state_changes: (before, after) => notify_state_changes(before, after, active_language()),
      send_native_notification,
    },
  });
}

// The store lives outside React (strict mode mounts twice); the window's exit
// sequence awaits its flush so that the last change is stored.
export function start_page(host: HTMLElement, store = create_workspace_store()): WorkspaceStore {
  Object.defineProperty(window, "__VELTRANE_FLUSH__", { value: store.flush, configurable: true });
  void store.start();
  createRoot(host).render(
    <StrictMode>
      <WorkspaceStoreProvider store={store}>
        <PageRoot />
      </WorkspaceStoreProvider>
    </StrictMode>,
  );
  return store;
}
