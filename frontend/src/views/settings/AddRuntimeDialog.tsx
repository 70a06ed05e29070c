import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { agent_record } from "../../runtimes/adapters";
import { new_runtime } from "../../runtimes/catalog_changes";
import { DRAFT_TEXTS } from "../../runtimes/draft_messages";
import { add_runtime } from "../../runtimes/settings_draft";
import { RUNTIME_ADAPTERS, type RuntimeAdapter } from "../../state";
import { Button, Dialog, DialogActions, Field, Select, TextInput } from "../ui";
import { ADAPTER_LABELS, RUNTIME_TEXTS as T } from "./runtime_texts";
import type { SettingsDraftState } from "./use_settings_draft";

// A new runtime for the draft: a name (required), an adapter and an executable.
export function AddRuntimeDialog({ state, onClose, onAdded }: { state: SettingsDraftState; onClose: () => void; onAdded: (id: string) => void }) {
  const { pick_text: pick } = use_language();
  const [name, set_name] = useState("");
  const [adapter, set_adapter] = useState<RuntimeAdapter>("generic");
  const [executable, set_executable] = useState("");
  const [error, set_error] = useState<string | null>(null);
  const add = () => {
    if (name.trim() === "") {
      set_error(pick(DRAFT_TEXTS.runtime_name_blank));
      return;
    }
    const runtime = new_runtime(crypto.randomUUID(), name.trim(), adapter, executable.trim());
    state.edit((draft) => add_runtime(draft, runtime));
    state.set_status({ tone: "plain", text: T.added });
    onAdded(runtime.id);
  };
  return (
    <Dialog title={pick(T.add_runtime)} description={pick(T.add_runtime_lead)} className="settings-add-runtime-dialog" onClose={onClose}>
      <form className="settings-form" onSubmit={(event) => {
        event.preventDefault();
        add();
      }}>
        <Field label={pick(T.display_name)} error={error ?? undefined}>
          <TextInput className="settings-new-runtime-name" value={name} autoFocus onChange={(event) => {
            set_name(event.target.value);
            set_error(null);
          }} />
        </Field>
        <Field label={pick(T.adapter)} hint={agent_record(adapter).one_process_per_turn ? pick(T.prompt_after_adding) : undefined}>
          <Select value={adapter} onChange={(event) => set_adapter(event.target.value as RuntimeAdapter)}>
            {RUNTIME_ADAPTERS.map((value) => <option key={value} value={value}>{ADAPTER_LABELS[value]}</option>)}
          </Select>
        </Field>
        <Field label={pick(T.executable)} hint={pick(T.executable_hint)}>
          <TextInput className="settings-new-runtime-executable" value={executable} onChange={(event) => set_executable(event.target.value)} />
        </Field>
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button variant="primary" type="submit" className="settings-new-runtime-add">{pick(T.add)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
