import { use_language } from "../../i18n/LanguageProvider";
import { Button, SearchIcon, SettingsIcon, WarningIcon } from "../ui";
import { SETUP_TEXTS as T } from "./setup_texts";
import "./setup.css";

interface Props {
  readonly onScan: () => void;
  readonly onConfigure: () => void;
}

// Above the workbench while no runtime can run: goals and tasks may be
// recorded, agents not started.
export function RuntimeBanner({ onScan, onConfigure }: Props) {
  const { pick_text: pick } = use_language();
  return (
    <div className="runtime-banner" role="status">
      <WarningIcon aria-hidden="true" size={16} />
      <p>{pick(T.banner)}</p>
      <div className="runtime-banner-actions">
        <Button size="sm" onClick={onScan}>
          <SearchIcon aria-hidden="true" size={14} />
          {pick(T.scan_local_environment)}
        </Button>
        <Button size="sm" variant="ghost" onClick={onConfigure}>
          <SettingsIcon aria-hidden="true" size={14} />
          {pick(T.configure_manually)}
        </Button>
      </div>
    </div>
  );
}
