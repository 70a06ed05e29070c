import { use_language } from "../../i18n/LanguageProvider";
import { change_settings } from "../../runtimes/settings_draft";
import { choose_working_directory } from "../../shell/commands";
import type { TaskMode } from "../../state";
import { Button, Field, FolderIcon, NumberInput, Select, TextInput } from "../ui";
import { DEFAULTS_TEXTS as T } from "./defaults_texts";
import { SettingsSection } from "./SettingsSection";
import type { SettingsDraftState } from "./use_settings_draft";

// How new tasks and members start: the mode, the runtime, how many members
// run at once and the working directory.
export function ExecutionDefaults({ state }: { state: SettingsDraftState }) {
  const { pick_text: pick, failure_message } = use_language();
  const { settings } = state.draft;
  const set = (patch: Parameters<typeof change_settings>[1]) => state.edit((draft) => change_settings(draft, patch));
  const parallel = settings.maxParallel;
  const choose = () => {
    choose_working_directory().then(
      (chosen) => chosen !== null && set({ defaultDirectory: chosen }),
      (error: unknown) => state.set_status({ tone: "error", text: { zh: failure_message(error), en: failure_message(error) } }),
    );
  };
  return (
    <SettingsSection className="settings-defaults" title={pick(T.defaults_title)} lead={pick(T.defaults_lead)}>
      <div className="settings-form">
        <Field label={pick(T.mode)}>
          <Select className="settings-default-mode" value={settings.defaultMode ?? "solo"} onChange={(event) => set({ defaultMode: event.target.value as TaskMode })}>
            <option value="solo">{pick(T.mode_solo)}</option>
            <option value="team">{pick(T.mode_team)}</option>
          </Select>
        </Field>
        <Field label={pick(T.default_runtime)}>
          <Select className="settings-default-runtime" value={settings.defaultRuntime ?? ""} onChange={(event) => set({ defaultRuntime: event.target.value })}>
            <option value="">{pick(T.choose_when_creating)}</option>
            {settings.runtimes.map((runtime) => (
              <option key={runtime.id} value={runtime.id} disabled={!runtime.enabled}>
                {runtime.enabled ? runtime.name : runtime.name + pick(T.disabled_suffix)}
              </option>
            ))}
          </Select>
        </Field>
        <Field label={pick(T.max_parallel)} hint={pick(T.max_parallel_hint)}>
          <NumberInput className="settings-max-parallel" min={1} max={8} step={1} inputMode="numeric"
            value={parallel === undefined || Number.isNaN(parallel) ? "" : String(parallel)}
            onChange={(event) => set({ maxParallel: event.target.value.trim() === "" ? Number.NaN : Number(event.target.value) })} />
        </Field>
        <Field label={pick(T.default_directory)}>
          <div className="settings-path-row">
            <TextInput className="settings-default-directory" value={settings.defaultDirectory ?? ""}
              onChange={(event) => set({ defaultDirectory: event.target.value })} />
            <Button onClick={choose}>
              <FolderIcon aria-hidden="true" size={16} />
              {pick(T.choose_directory)}
            </Button>
          </div>
        </Field>
      </div>
    </SettingsSection>
  );
}
