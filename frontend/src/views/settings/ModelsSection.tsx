import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { new_model_entry, new_provider_entry, store_model_entry, store_provider_entry } from "../../runtimes/catalog_changes";
import { DRAFT_TEXTS } from "../../runtimes/draft_messages";
import { effort_label } from "../../runtimes/efforts";
import type { ModelEntry, ProviderEntry, WorkspaceSettings } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { AddIcon, Button, EditIcon, EmptyState, IconButton, Select, Switch, Tab, TabList, TabPanel, Tabs } from "../ui";
import { ModelEditor } from "./ModelEditor";
import { MODELS_TEXTS as T } from "./models_texts";
import { ProviderEditor } from "./ProviderEditor";
import { model_source } from "./runtime_texts";
import { SettingsTable } from "./SettingsTable";
import { SearchField } from "./SearchField";
import { SettingsSection } from "./SettingsSection";
import type { SettingsDraftState } from "./use_settings_draft";

type Editing =
  | { readonly kind: "model"; readonly entry: ModelEntry; readonly is_new: boolean; readonly error?: BothTexts }
  | { readonly kind: "provider"; readonly entry: ProviderEntry; readonly is_new: boolean };

// The model catalog and the provider records of the draft.
export function ModelsSection({ state }: { state: SettingsDraftState }) {
  const { pick_text: pick } = use_language();
  const [tab, set_tab] = useState("catalog");
  const [editing, set_editing] = useState<Editing | null>(null);
  const { settings } = state.draft;
  const store_model = (entry: ModelEntry) => {
    state.edit((draft) => ({ ...draft, settings: store_model_entry(draft.settings, entry).settings }));
    if (store_model_entry(settings, entry).defaults_changed) state.set_status({ tone: "plain", text: T.defaults_moved });
    set_editing(null);
  };
  const store_provider = (entry: ProviderEntry) => {
    state.edit((draft) => ({ ...draft, settings: store_provider_entry(draft.settings, entry) }));
    set_editing(null);
  };
  const toggle = (model: ModelEntry, enabled: boolean) => {
    if (enabled && model.runtimeIds.length === 0) {
      set_editing({ kind: "model", entry: { ...model, enabled: true }, is_new: false, error: DRAFT_TEXTS.model_unbound });
      return;
    }
    store_model({ ...model, enabled });
  };
  return (
    <SettingsSection className="settings-models" title={pick(T.title)} lead={pick(T.lead)}>
      <Tabs value={tab} onValueChange={set_tab}>
        <TabList aria-label={pick(T.tabs)}>
          <Tab value="catalog">{pick(T.catalog_tab)}</Tab>
          <Tab value="providers">{pick(T.providers_tab)}</Tab>
        </TabList>
        <TabPanel value="catalog">
          <ModelCatalog settings={settings} onToggle={toggle}
            onEdit={(entry, is_new) => set_editing({ kind: "model", entry, is_new })} />
        </TabPanel>
        <TabPanel value="providers">
          <ProviderTable settings={settings} onEdit={(entry, is_new) => set_editing({ kind: "provider", entry, is_new })} />
        </TabPanel>
      </Tabs>
      {editing?.kind === "model" && (
        <ModelEditor entry={editing.entry} settings={settings} isNew={editing.is_new} initialError={editing.error}
          onClose={() => set_editing(null)} onStore={store_model} />
      )}
      {editing?.kind === "provider" && (
        <ProviderEditor entry={editing.entry} isNew={editing.is_new} onClose={() => set_editing(null)} onStore={store_provider} />
      )}
    </SettingsSection>
  );
}

function ModelCatalog({ settings, onToggle, onEdit }: {
  settings: WorkspaceSettings; onToggle: (model: ModelEntry, enabled: boolean) => void; onEdit: (entry: ModelEntry, is_new: boolean) => void;
}) {
  const { pick_text: pick } = use_language();
  const [query, set_query] = useState("");
  const [runtime_filter, set_runtime_filter] = useState("");
  const { models, runtimes, providers = [] } = settings;
  const needle = query.trim().toLowerCase();
  const listed = models.filter((model) => (needle === "" || model.name.toLowerCase().includes(needle) || model.modelId.toLowerCase().includes(needle))
    && (runtime_filter === "" || model.runtimeIds.includes(runtime_filter)));
  const runtime_names = (model: ModelEntry) => {
    const names = model.runtimeIds.map((id) => runtimes.find((runtime) => runtime.id === id)?.name ?? id);
    return names.length === 0 ? pick(T.unbound) : names.join(", ");
  };
  return (
    <div className="settings-catalog">
      <div className="settings-toolbar">
        <SearchField label={pick(T.search)} value={query} onChange={set_query} />
        <Select aria-label={pick(T.runtime_filter)} className="settings-model-filter" value={runtime_filter} onChange={(event) => set_runtime_filter(event.target.value)}>
          <option value="">{pick(T.all_runtimes)}</option>
          {runtimes.map((runtime) => <option key={runtime.id} value={runtime.id}>{runtime.name}</option>)}
        </Select>
        <Button className="settings-add-model" onClick={() => onEdit(new_model_entry(crypto.randomUUID()), true)}>
          <AddIcon aria-hidden="true" size={16} />
          {pick(T.add_model)}
        </Button>
      </div>
      {listed.length === 0 ? <EmptyState title={pick(models.length === 0 ? T.no_models : T.no_match)} /> : (
        <SettingsTable className="settings-model-table" columns={[pick(T.column_name), pick(T.column_model_id), pick(T.column_reasoning),
          pick(T.column_source), pick(T.column_runtimes), pick(T.column_enabled), { hidden: pick(T.column_actions) }]}>
          {listed.map((model) => (
            <tr key={model.id} data-model-id={model.id}>
              <td>{model.name}</td>
              <td className="settings-code">{model.modelId}</td>
              <td>{pick(effort_label(model.reasoningEffort))}</td>
              <td>{pick(model_source(model.providerId, providers))}</td>
              <td>{runtime_names(model)}</td>
              <td>
                <Switch aria-label={`${pick(T.column_enabled)}: ${model.name}`} checked={model.enabled} onCheckedChange={(on) => onToggle(model, on)} />
              </td>
              <td>
                <IconButton className="settings-edit-model" label={`${pick(T.edit)}: ${model.name}`} icon={<EditIcon aria-hidden="true" size={14} />}
                  onClick={() => onEdit(model, false)} />
              </td>
            </tr>
          ))}
        </SettingsTable>
      )}
    </div>
  );
}

function ProviderTable({ settings, onEdit }: { settings: WorkspaceSettings; onEdit: (entry: ProviderEntry, is_new: boolean) => void }) {
  const { pick_text: pick } = use_language();
  const providers = settings.providers ?? [];
  return (
    <div className="settings-providers">
      <div className="settings-toolbar">
        <Button className="settings-add-provider" onClick={() => onEdit(new_provider_entry(crypto.randomUUID()), true)}>
          <AddIcon aria-hidden="true" size={16} />
          {pick(T.add_provider)}
        </Button>
      </div>
      {providers.length === 0 ? <EmptyState title={pick(T.no_providers)} /> : (
        <SettingsTable className="settings-provider-table" columns={[pick(T.provider_name), pick(T.base_url), pick(T.credential_env),
          { hidden: pick(T.column_actions) }]}>
          {providers.map((provider) => (
            <tr key={provider.id} data-provider-id={provider.id}>
              <td>
                <span className="settings-provider-title">{provider.name}</span>
                <span className="settings-muted settings-provider-state">{pick(T.registered_untested)}</span>
              </td>
              <td className="settings-code">{provider.baseUrl === "" ? pick(T.managed_by_runtime) : provider.baseUrl}</td>
              <td className="settings-code">{provider.credentialEnv === "" ? pick(T.not_specified) : provider.credentialEnv}</td>
              <td>
                <IconButton label={`${pick(T.edit)}: ${provider.name}`} icon={<EditIcon aria-hidden="true" size={14} />} onClick={() => onEdit(provider, false)} />
              </td>
            </tr>
          ))}
        </SettingsTable>
      )}
    </div>
  );
}
