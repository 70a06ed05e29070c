import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { validate_model_entry } from "../../runtimes/catalog";
import { model_effort_options } from "../../runtimes/efforts";
import { assign, type ModelEntry, type WorkspaceSettings } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { ReasoningEffortSelector } from "../runtimes/ReasoningEffortSelector";
import { Button, Dialog, DialogActions, Field, Select, Switch, TextInput } from "../ui";
import { MODELS_TEXTS as T } from "./models_texts";
import { RUNTIME_TEXTS as RT } from "./runtime_texts";

interface Props {
  readonly entry: ModelEntry;
  readonly settings: WorkspaceSettings;
  readonly isNew: boolean;
  // Shown at once: why the editor opened (enabling an unbound model).
  readonly initialError?: BothTexts;
  readonly onClose: () => void;
  readonly onStore: (entry: ModelEntry) => void;
}

// One catalog entry, checked as the catalog stores it before it goes into the draft.
export function ModelEditor({ entry: first, settings, isNew, initialError, onClose, onStore }: Props) {
  const { pick_text: pick } = use_language();
  const [entry, set_entry] = useState(first);
  const [error, set_error] = useState<BothTexts | undefined>(initialError);
  const edit = (patch: Partial<ModelEntry>) => {
    set_entry((current) => assign(current, patch));
    set_error(undefined);
  };
  const { runtimes, models, providers = [] } = settings;
  const toggle_runtime = (id: string, on: boolean) => {
    const ids = entry.runtimeIds.filter((runtime_id) => runtime_id !== id);
    edit({ runtimeIds: on ? [...ids, id] : ids });
  };
  const store = () => {
    const refusal = validate_model_entry(entry, models, runtimes);
    if (refusal !== undefined) set_error(refusal);
    else onStore(entry);
  };
  return (
    <Dialog title={pick(isNew ? T.new_model : T.edit_model)} className="settings-model-editor" onClose={onClose}>
      <form className="settings-form" onSubmit={(event) => {
        event.preventDefault();
        store();
      }}>
        <div className="settings-form-pair">
          <Field label={pick(T.display_name)}>
            <TextInput className="settings-model-name" value={entry.name} autoFocus onChange={(event) => edit({ name: event.target.value })} />
          </Field>
          <Field label={pick(T.model_id)}>
            <TextInput className="settings-model-id settings-code" spellCheck={false} value={entry.modelId} onChange={(event) => edit({ modelId: event.target.value })} />
          </Field>
        </div>
        <Field label={pick(T.source)}>
          <Select value={entry.providerId} onChange={(event) => edit({ providerId: event.target.value })}>
            <option value="">{pick(RT.runtime_configuration)}</option>
            {providers.map((provider) => <option key={provider.id} value={provider.id}>{provider.name}</option>)}
            {entry.providerId !== "" && !providers.some((provider) => provider.id === entry.providerId) && (
              <option value={entry.providerId}>{pick(RT.connection_not_found)}</option>
            )}
          </Select>
        </Field>
        <fieldset className="settings-fieldset">
          <legend>{pick(T.compatible_runtimes)}</legend>
          <div className="settings-checks">
            {runtimes.map((runtime) => (
              <label key={runtime.id} className="settings-check">
                <input type="checkbox" checked={entry.runtimeIds.includes(runtime.id)} data-runtime-id={runtime.id}
                  onChange={(event) => toggle_runtime(runtime.id, event.target.checked)} />
                <span>{runtime.name}</span>
              </label>
            ))}
          </div>
        </fieldset>
        <div className="settings-form-pair">
          <Field label={pick(T.default_reasoning)}>
            <ReasoningEffortSelector label={pick(T.default_reasoning)} value={entry.reasoningEffort} modelDefault={false}
              options={model_effort_options(entry, runtimes)} onChange={(effort) => edit({ reasoningEffort: effort ?? "inherit" })} />
          </Field>
          <div className="settings-runtime-enable">
            <Switch id="settings-model-enabled" checked={entry.enabled} onCheckedChange={(enabled) => edit({ enabled })} />
            <label htmlFor="settings-model-enabled">{pick(T.model_enabled)}</label>
          </div>
        </div>
        {error !== undefined && <p className="settings-error settings-model-error" role="alert">{pick(error)}</p>}
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button variant="primary" type="submit" className="settings-model-apply">{pick(T.apply)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
