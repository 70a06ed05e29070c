import { useId, type KeyboardEvent, type ReactNode } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";

const texts = {
  tab_list: { zh: "右侧工具面板", en: "Right tool panel" },
  close_tab: { zh: "关闭{label}标签页", en: "Close {label} tab" },
  collapse: { zh: "收起检查器", en: "Collapse inspector" },
};

export interface InspectorTabSpec<Id extends string> {
  readonly id: Id;
  readonly label: string;
  readonly icon?: ReactNode;
  // Shown in the tab list while the tab is selected.
  readonly actions?: ReactNode;
  readonly content: ReactNode;
}

interface Props<Id extends string> {
  readonly tabs: readonly InspectorTabSpec<Id>[];
  readonly value: Id | null;
  readonly onValueChange: (id: Id) => void;
  readonly onClose: () => void;
  readonly onCloseTab: (id: Id) => void;
}

// The inspector's tabs. Every tab stays mounted so that a trace or preview
// keeps its place; the unselected ones are hidden and inert.
export function InspectorTabs<Id extends string>({ tabs, value, onValueChange, onClose, onCloseTab }: Props<Id>) {
  const { pick_text: pick } = useLanguage();
  const base = useId();
  const selected = tabs.find((tab) => tab.id === value);
  const on_tab_key = (id: Id) => (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "Delete") return;
    event.preventDefault();
    onCloseTab(id);
  };
  return (
    <div className="inspector-tabs">
      <div className="inspector-tab-bar">
        <div role="tablist" aria-label={pick(texts.tab_list)} className="inspector-tab-list">
          {tabs.map((tab) => (
            <div key={tab.id} className="inspector-tab" data-selected={tab.id === value ? "" : undefined}>
              <button
                type="button"
                role="tab"
                id={`${base}-tab-${tab.id}`}
                aria-selected={tab.id === value}
                aria-controls={`${base}-panel-${tab.id}`}
                tabIndex={tab.id === value ? 0 : -1}
                onClick={() => onValueChange(tab.id)}
                onKeyDown={on_tab_key(tab.id)}
              >
                {tab.icon}
                {tab.label}
              </button>
              <button
                type="button"
                className="inspector-tab-close"
                aria-label={pick(texts.close_tab).replace("{label}", tab.label)}
                onClick={() => onCloseTab(tab.id)}
              >
                ×
              </button>
            </div>
          ))}
        </div>
        <div className="inspector-tab-actions">{selected?.actions}</div>
        <button type="button" className="inspector-collapse" aria-label={pick(texts.collapse)} title={pick(texts.collapse)} onClick={onClose}>
          ⟩
        </button>
      </div>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          role="tabpanel"
          id={`${base}-panel-${tab.id}`}
          aria-labelledby={`${base}-tab-${tab.id}`}
          className="inspector-tab-panel"
          hidden={tab.id !== value}
          inert={tab.id !== value}
        >
          {tab.content}
        </div>
      ))}
    </div>
  );
}
