import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { CloseIcon, CollapseInspectorIcon, IconButton, Tab, TabList, TabPanel, Tabs, use_focus_request } from "../ui";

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
  // Changes when an action opened the inspector or chose its tab for the
  // person (a run viewed, the toggle): the focus goes to the selected tab.
  readonly focusRequest?: number;
}

// The inspector's tabs. Every tab stays mounted so that a trace or preview
// keeps its place; the unselected ones are hidden and inert.
export function InspectorTabs<Id extends string>({ tabs, value, onValueChange, onClose, onCloseTab, focusRequest = 0 }: Props<Id>) {
  const { pick_text: pick } = use_language();
  const selected_tab = useRef<HTMLButtonElement>(null);
  use_focus_request(selected_tab, focusRequest);
  const selected = tabs.find((tab) => tab.id === value);
  const on_tab_key = (id: Id) => (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key !== "Delete") return;
    event.preventDefault();
    onCloseTab(id);
  };
  return (
    <Tabs
      className="inspector-tabs"
      value={value ?? ""}
      onValueChange={(id) => {
        const tab = tabs.find((each) => each.id === id);
        if (tab !== undefined) onValueChange(tab.id);
      }}
      activationMode="manual"
    >
      <div className="inspector-tab-bar">
        <TabList aria-label={pick(texts.tab_list)} className="inspector-tab-list">
          {tabs.map((tab) => (
            <div key={tab.id} className="inspector-tab" data-selected={tab.id === value ? "" : undefined}>
              <Tab value={tab.id} title={tab.label} onKeyDown={on_tab_key(tab.id)} aria-keyshortcuts="Delete" ref={tab.id === value ? selected_tab : undefined}>
                {tab.icon}
                <span className="inspector-tab-label">{tab.label}</span>
              </Tab>
              {/* A tab list holds tabs alone: the close button is the
                  pointer's, the keyboard closes the focused tab with Delete. */}
              <IconButton
                size="sm"
                className="inspector-tab-close"
                label={pick(texts.close_tab).replace("{label}", tab.label)}
                icon={<CloseIcon size={12} aria-hidden="true" />}
                tabIndex={-1}
                aria-hidden="true"
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => onCloseTab(tab.id)}
              />
            </div>
          ))}
        </TabList>
        <div className="inspector-tab-actions">{selected?.actions}</div>
        <IconButton
          className="inspector-collapse"
          label={pick(texts.collapse)}
          icon={<CollapseInspectorIcon size={16} aria-hidden="true" />}
          onClick={onClose}
        />
      </div>
      {tabs.map((tab) => (
        <TabPanel
          key={tab.id}
          value={tab.id}
          keepMounted
          className="inspector-tab-panel"
          hidden={tab.id !== value}
          inert={tab.id !== value}
        >
          {tab.content}
        </TabPanel>
      ))}
    </Tabs>
  );
}
