import { use_language } from "../../i18n/LanguageProvider";
import type { SetupGuideRequest } from "../../navigation";
import { Button, Card, CloseIcon, IconButton } from "../ui";
import { SETTINGS_TEXTS as T } from "./settings_texts";

// The first-time setup guide the page opens with after setup chose to
// configure a runtime by hand: the steps to a runtime that can run.
export function SetupGuide({ section, onModels, onClose }: { section: SetupGuideRequest["section"]; onModels: () => void; onClose: () => void }) {
  const { pick_text: pick } = use_language();
  return (
    <Card as="section" className="settings-guide" data-section={section}>
      <div className="settings-guide-text">
        <h2>{pick(T.guide_title)}</h2>
        <p>{pick(section === "models" ? T.guide_models_steps : T.guide_runtime_steps)}</p>
        {section === "models" && <Button variant="link" size="sm" onClick={onModels}>{pick(T.guide_models_link)}</Button>}
      </div>
      <IconButton label={pick(T.guide_close)} icon={<CloseIcon aria-hidden="true" size={16} />} onClick={onClose} />
    </Card>
  );
}
