import { useState } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { NAV_TEXTS as T } from "./navigation_texts";

interface Props {
  // No onboarding record yet: the first-run setup.
  readonly firstRun: boolean;
  // Settles once the way out is taken (the deferral stored, on a first run).
  readonly onLater: () => Promise<void>;
}

// The setup page until its scan and import are built: its header, and the
// way on to the goals page, so that a first run is never stuck here.
export function SetupPlaceholder({ firstRun, onLater }: Props) {
  const { pick_text: pick } = useLanguage();
  const [busy, set_busy] = useState(false);
  const later = () => {
    set_busy(true);
    void onLater().finally(() => set_busy(false));
  };
  return (
    <section className="page-placeholder setup-page" data-page="setup">
      <p className="eyebrow">{`Veltrane · ${pick(firstRun ? T.first_time_setup : T.local_discovery)}`}</p>
      <h1>{pick(firstRun ? T.setup_first_title : T.setup_title)}</h1>
      <p>{pick(T.setup_line)}</p>
      <button type="button" className="setup-later" disabled={busy} onClick={later}>
        {pick(firstRun ? T.set_up_later : T.back_to_workbench)}
      </button>
    </section>
  );
}
