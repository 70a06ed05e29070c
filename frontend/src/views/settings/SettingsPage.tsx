import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { Page, SettingsCategory, SetupGuideRequest } from "../../navigation";
import { validate_settings_draft, type DraftFailure } from "../../runtimes/draft_validation";
import { enabled_without_prompt } from "../../runtimes/settings_draft";
import type { RuntimeConfig, Update, WorkspaceSnapshot } from "../../state";
import { use_settings_draft_if_stored } from "../../store/use_workspace_store";
import type { LeaveGuard } from "../navigation/use_navigation";
import { use_discovery_entry } from "../setup/discovery_entry";
import { ArrowLeftIcon, Badge, Button, RescanIcon } from "../ui";
import { category_label, CategoryList, SETTINGS_CATEGORY_ORDER } from "./CategoryList";
import { DiscardDialog, type DiscardReason } from "./DiscardDialog";
import { ExecutionDefaults } from "./ExecutionDefaults";
import { ModelsSection } from "./ModelsSection";
import { PromptWarningDialog } from "./PromptWarningDialog";
import { RuntimesSection } from "./RuntimesSection";
import { SettingsFooter } from "./SettingsFooter";
import { SettingsSection } from "./SettingsSection";
import { SetupGuide } from "./SetupGuide";
import { StorageSection } from "./StorageSection";
import { SETTINGS_TEXTS as T } from "./settings_texts";
import { use_probe_checks } from "./use_probe_checks";
import { use_settings_page_draft } from "./use_settings_draft";
import "./settings.css";

interface Props {
  readonly snapshot: WorkspaceSnapshot;
  readonly update: Update;
  // Where the page opens: a category, a runtime (at the runtimes) and the
  // setup guide; none of them opens at the runtimes.
  readonly category: SettingsCategory | null;
  readonly runtimeId: string | null;
  readonly guide: SetupGuideRequest | null;
  readonly onOpenPage: (page: Page) => void;
  readonly setLeaveGuard: (guard: LeaveGuard | null) => void;
  // Exports the current task; answers where the file went.
  readonly onExportTask: () => Promise<string>;
  // The sections of the appearance and app update categories, drawn by their own views.
  readonly appearance?: ReactNode;
  readonly updates?: ReactNode;
}

function opening_category(category: SettingsCategory | null, runtime_id: string | null, guide: SetupGuideRequest | null): SettingsCategory {
  if (category !== null) return category;
  if (guide?.section === "models" && runtime_id === null) return "models";
  return "runtimes";
}

interface Held {
  readonly reason: DiscardReason;
  readonly leave: () => void;
}

// The settings page: its categories beside the one shown, the draft of the
// runtimes, models and defaults with its footer, and the questions asked
// before edits are left behind.
export default function SettingsPage({ snapshot, update, category, runtimeId, guide, onOpenPage, setLeaveGuard, onExportTask, appearance, updates }: Props) {
  const { pick_text: pick, failure_message } = use_language();
  const probes = use_probe_checks(failure_message);
  const { open_discovery } = use_discovery_entry();
  const state = use_settings_page_draft(snapshot.settings, update);
  const { unsaved, saving } = state;
  // Whether edits wait unsaved is the update flow's and the appearance section's to know.
  const draft_flag = use_settings_draft_if_stored();
  useEffect(() => draft_flag?.set(unsaved), [draft_flag, unsaved]);
  useEffect(() => () => draft_flag?.set(false), [draft_flag]);
  const [shown, set_shown] = useState<SettingsCategory>(() => opening_category(category, runtimeId, guide));
  const [runtime, set_runtime] = useState<string | null>(runtimeId);
  const [guide_shown, set_guide_shown] = useState(guide);
  // A new request while the page is open moves it there.
  const asked = useRef({ category, runtimeId, guide });
  useEffect(() => {
    const last = asked.current;
    if (last.category === category && last.runtimeId === runtimeId && last.guide === guide) return;
    asked.current = { category, runtimeId, guide };
    set_shown(opening_category(category, runtimeId, guide));
    if (runtimeId !== null) set_runtime(runtimeId);
    if (guide !== null) set_guide_shown(guide);
  }, [category, runtimeId, guide]);

  const [held, set_held] = useState<Held | null>(null);
  const guard = useCallback<LeaveGuard>((next, leave) => {
    set_held({ reason: next === "setup" ? "detect" : next === "workbench" ? "return" : "leave", leave });
    return true;
  }, []);
  const set_guard = useRef(setLeaveGuard);
  set_guard.current = setLeaveGuard;
  useEffect(() => {
    set_guard.current(unsaved ? guard : null);
  }, [unsaved, guard]);
  useEffect(() => () => set_guard.current(null), []);

  const detect = () => {
    if (!unsaved) open_discovery();
    else set_held({ reason: "detect", leave: open_discovery });
  };
  const discard = () => {
    if (held === null || saving) return;
    set_guard.current(null);
    set_held(null);
    state.restore(false);
    held.leave();
  };
  const show_failure = (failure: DraftFailure) => {
    set_shown(failure.category);
    if (failure.runtime !== null) set_runtime(failure.runtime);
  };
  // A valid draft that enables a runtime unable to start asks first.
  const [warned, set_warned] = useState<readonly RuntimeConfig[] | null>(null);
  const save = () => {
    const unable = validate_settings_draft(state.draft) === undefined ? enabled_without_prompt(state.draft) : [];
    if (unable.length > 0) set_warned(unable);
    else void state.save(show_failure);
  };

  let content: ReactNode;
  if (shown === "runtimes") {
    content = <RuntimesSection state={state} probes={probes} snapshot={snapshot} selected={runtime} onSelect={set_runtime} guide={guide_shown?.section ?? null} />;
  } else if (shown === "models") content = <ModelsSection state={state} />;
  else if (shown === "defaults") content = <ExecutionDefaults state={state} />;
  else if (shown === "storage") content = <StorageSection snapshot={snapshot} onExportTask={onExportTask} />;
  else if (shown === "appearance") content = appearance ?? <SectionHeading category={shown} />;
  else content = updates ?? <SectionHeading category={shown} />;

  return (
    <section className="settings-page" data-page="settings" data-category={shown} data-runtime-id={shown === "runtimes" ? runtime ?? undefined : undefined}
      data-setup-guide={guide_shown?.section} aria-busy={saving}>
      <header className="settings-header">
        <div className="settings-heading">
          <h1 tabIndex={-1}>{pick(T.title)}</h1>
          <p className="settings-lead">{pick(T.lead)}</p>
        </div>
        <div className="settings-header-actions">
          {unsaved && <Badge tone="warning" className="settings-unsaved">{pick(T.unsaved)}</Badge>}
          <Button className="settings-detect" onClick={detect} disabled={saving}>
            <RescanIcon aria-hidden="true" size={16} />
            {pick(T.detect_local)}
          </Button>
          <Button className="settings-back" onClick={() => onOpenPage("workbench")}>
            <ArrowLeftIcon aria-hidden="true" size={16} />
            {pick(T.back_to_workbench)}
          </Button>
        </div>
      </header>
      <div className="settings-body">
        <CategoryList order={SETTINGS_CATEGORY_ORDER} shown={shown} onShow={set_shown} />
        <div className="settings-content" data-category={shown}>
          {guide_shown !== null && (shown === "runtimes" || shown === "models") && (
            <SetupGuide section={guide_shown.section} onModels={() => set_shown("models")} onClose={() => set_guide_shown(null)} />
          )}
          {content}
        </div>
      </div>
      <SettingsFooter state={state} onSave={save} />
      {warned !== null && (
        <PromptWarningDialog runtimes={warned} onKeep={() => {
          set_warned(null);
          set_shown("runtimes");
          set_runtime(warned[0].id);
        }} onSave={() => {
          set_warned(null);
          void state.save(show_failure);
        }} />
      )}
      {held !== null && <DiscardDialog reason={held.reason} saving={saving} onKeep={() => set_held(null)} onDiscard={discard} />}
    </section>
  );
}

// A category whose section is not given shows its heading alone.
function SectionHeading({ category }: { category: SettingsCategory }) {
  const { pick_text: pick } = use_language();
  return <SettingsSection title={pick(category_label(category))} />;
}
