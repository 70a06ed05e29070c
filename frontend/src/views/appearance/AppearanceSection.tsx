import { useSyncExternalStore, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { WorkspaceSettings } from "../../state";
import { use_appearance_saving, use_settings_draft, use_workspace_view } from "../../store/use_workspace_store";
import type { StoreView } from "../../store/workspace_store";
import { normalize_theme } from "../../theme/theme";
import { BackgroundControls } from "./BackgroundControls";
import { FontControls } from "./FontControls";
import { APPEARANCE_TEXTS as T, KEY_LABELS } from "./appearance_texts";
import { use_appearance_changes } from "./use_appearance_changes";
import { Button } from "../ui";
import "./appearance.css";

const settings_of = (view: StoreView) => view.state?.settings ?? null;

const THEMES = [["system", T.follow_system], ["dark", T.dark], ["light", T.light], ["cobalt2", T.cobalt2]] as const;
const LANGUAGES = [[null, T.follow_system], ["zh", { zh: "中文", en: "中文" }], ["en", { zh: "English", en: "English" }]] as const;

// One choice among a few, as pressed buttons.
export function Choices<V>({ label, options, value, onChoose, help, name }: {
  label: string; name: string; options: readonly (readonly [V, string])[]; value: V; onChoose: (value: V) => void; help: string;
}) {
  return (
    <div className="appearance-row" data-setting={name}>
      <span className="appearance-label" id={`appearance-${name}`}>{label}</span>
      <div className="appearance-choices" role="group" aria-labelledby={`appearance-${name}`}>
        {options.map(([option, text]) => (
          <Button key={String(option)} size="sm" aria-pressed={option === value}
            data-value={String(option)} onClick={() => option !== value && onChoose(option)}>
            {text}
          </Button>
        ))}
      </div>
      <p className="appearance-help">{help}</p>
    </div>
  );
}

// The settings page's "Appearance" section: every control applies at once
// and saves its own key.
export function AppearanceSection(): ReactNode {
  const settings = use_workspace_view(settings_of);
  const { pick_text: pick } = use_language();
  const { change, failures, retry } = use_appearance_changes();
  const saving = use_appearance_saving();
  const draft = use_settings_draft();
  const other_unsaved = useSyncExternalStore(draft.subscribe, draft.get);
  if (settings === null) return null;
  const current: WorkspaceSettings = settings;
  const language = current.language === "zh" || current.language === "en" ? current.language : null;
  return (
    <section className="settings-section appearance-section" data-category="appearance" aria-labelledby="appearance-heading">
      <header className="settings-section-header">
        <div>
          <h2 id="appearance-heading">{pick(T.heading)}</h2>
          <p className="appearance-intro">{pick(T.intro)}</p>
        </div>
      </header>
      <Choices name="theme" label={pick(T.theme)} value={normalize_theme(current.theme)} help={pick(T.theme_help)}
        options={THEMES.map(([value, text]) => [value, pick(text)] as const)} onChoose={(theme) => change({ theme })} />
      <BackgroundControls settings={current} onChange={change} />
      <Choices name="language" label={pick(T.language)} value={language} help={pick(T.language_help)}
        options={LANGUAGES.map(([value, text]) => [value, pick(text)] as const)}
        onChoose={(chosen) => change({ language: chosen ?? undefined })} />
      <FontControls current={current.fontFamily} onChange={change} />
      <footer className="appearance-footer" data-state={failures.length > 0 ? "failed" : saving ? "saving" : "saved"}>
        {failures.length > 0 ? (
          <div role="alert">
            <strong>{pick(T.save_failed_title)}</strong>
            <p>{pick(T.save_failed) + failures.map((failure) => `${pick(KEY_LABELS[failure.key])}: ${failure.message}`).join("; ") + pick(T.save_failed_end)}</p>
            <Button size="sm" onClick={retry}>{pick(T.retry)}</Button>
          </div>
        ) : (
          <p className="appearance-save-state" role="status">
            {pick(saving ? T.saving : other_unsaved ? T.saved_other_unsaved : T.saved)}
          </p>
        )}
        <p className="appearance-help">{pick(T.footer_help)}</p>
      </footer>
    </section>
  );
}
