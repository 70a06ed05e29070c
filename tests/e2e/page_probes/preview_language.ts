// What the browser preview shows under its stored language: a refusal of
// the page in that language, and the update refusal, English in both.
import { failure_message, language_preference } from "../../../frontend/src/i18n/language";
import { check_update, scan_local_environment } from "../../../frontend/src/shell/commands";
import { read_stored_settings } from "../../../frontend/src/shell/stored_settings";

const refusal_of = (call: () => Promise<unknown>) => call().then(() => null, (error: unknown) => error);

export async function shown_refusals() {
  const language = language_preference((await read_stored_settings())?.language) ?? "en";
  return {
    language,
    scan: failure_message(await refusal_of(scan_local_environment), language),
    update: failure_message(await refusal_of(check_update), language),
  };
}
