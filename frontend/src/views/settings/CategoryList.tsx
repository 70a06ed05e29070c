import { use_language } from "../../i18n/LanguageProvider";
import { SETTINGS_CATEGORIES, type SettingsCategory } from "../../navigation";
import type { BothTexts } from "../../text/both_texts";
import { class_names } from "../ui";
import { SETTINGS_TEXTS as T } from "./settings_texts";

export const SETTINGS_CATEGORY_ORDER: readonly SettingsCategory[] = SETTINGS_CATEGORIES;

const LABELS: Readonly<Record<SettingsCategory, BothTexts>> = {
  runtimes: T.category_runtimes,
  models: T.category_models,
  appearance: T.category_appearance,
  defaults: T.category_defaults,
  storage: T.category_storage,
  updates: T.category_updates,
};

export function category_label(category: SettingsCategory): BothTexts {
  return LABELS[category];
}

// The page's categories, in their order; the one shown is marked current.
export function CategoryList({ order, shown, onShow }: { order: readonly SettingsCategory[]; shown: SettingsCategory; onShow: (category: SettingsCategory) => void }) {
  const { pick_text: pick } = use_language();
  return (
    <nav className="settings-categories" aria-label={pick(T.categories)}>
      {order.map((category) => (
        <button key={category} type="button" data-category={category} aria-current={category === shown ? "page" : undefined}
          className={class_names("settings-category", category === shown && "settings-category-shown")} onClick={() => onShow(category)}>
          {pick(LABELS[category])}
        </button>
      ))}
    </nav>
  );
}
