import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { validate_provider_entry } from "../../runtimes/catalog";
import { assign, type ProviderEntry } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { Button, Dialog, DialogActions, Field, TextInput } from "../ui";
import { MODELS_TEXTS as T } from "./models_texts";

// One provider record: where a model is served and which variable holds its
// credential, never the credential itself.
export function ProviderEditor({ entry: first, isNew, onClose, onStore }: {
  entry: ProviderEntry; isNew: boolean; onClose: () => void; onStore: (entry: ProviderEntry) => void;
}) {
  const { pick_text: pick } = use_language();
  const [entry, set_entry] = useState(first);
  const [error, set_error] = useState<BothTexts | undefined>(undefined);
  const edit = (patch: Partial<ProviderEntry>) => {
    set_entry((current) => assign(current, patch));
    set_error(undefined);
  };
  const store = () => {
    const trimmed = assign(entry, { name: entry.name.trim(), baseUrl: entry.baseUrl.trim(), credentialEnv: entry.credentialEnv.trim() });
    const refusal = validate_provider_entry(trimmed);
    if (refusal !== undefined) set_error(refusal);
    else onStore(trimmed);
  };
  return (
    <Dialog title={pick(isNew ? T.add_provider : T.edit_provider)} className="settings-provider-editor" onClose={onClose}>
      <form className="settings-form" onSubmit={(event) => {
        event.preventDefault();
        store();
      }}>
        <Field label={pick(T.provider_name)}>
          <TextInput className="settings-provider-name" value={entry.name} autoFocus onChange={(event) => edit({ name: event.target.value })} />
        </Field>
        <Field label={pick(T.base_url)}>
          <TextInput className="settings-provider-url settings-code" spellCheck={false} placeholder="https://" value={entry.baseUrl}
            onChange={(event) => edit({ baseUrl: event.target.value })} />
        </Field>
        <Field label={pick(T.credential_env)} hint={pick(T.credential_hint)}>
          <TextInput className="settings-provider-env settings-code" spellCheck={false} autoComplete="off" value={entry.credentialEnv}
            onChange={(event) => edit({ credentialEnv: event.target.value })} />
        </Field>
        {error !== undefined && <p className="settings-error settings-provider-error" role="alert">{pick(error)}</p>}
        <DialogActions>
          <Button onClick={onClose}>{pick(T.cancel)}</Button>
          <Button variant="primary" type="submit" className="settings-provider-apply">{pick(T.apply)}</Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
