import { Tabs as RadixTabs } from "radix-ui";
import { createContext, useContext, type ComponentProps } from "react";
import { class_names } from "./class_names";
import "./ui.css";

// A tab is chosen by a click too (the library chooses on the press), so
// that a synthetic click, as assistive tools send, works as well.
const Choose = createContext<((value: string) => void) | undefined>(undefined);

// A tab list and its panels: arrow keys move between tabs, Home and End
// jump to the ends.
//   <Tabs value={tab} onValueChange={set_tab}>
//     <TabList aria-label={pick(T.panels)}><Tab value="plan">{pick(T.plan)}</Tab></TabList>
//     <TabPanel value="plan">…</TabPanel>
//   </Tabs>
export function Tabs({ className, ...rest }: ComponentProps<typeof RadixTabs.Root>) {
  return (
    <Choose.Provider value={rest.onValueChange}>
      <RadixTabs.Root {...rest} className={class_names("ui-tabs", className)} />
    </Choose.Provider>
  );
}

export function TabList({ className, ...rest }: ComponentProps<typeof RadixTabs.List>) {
  return <RadixTabs.List {...rest} className={class_names("ui-tab-list", className)} />;
}

export function Tab({ className, onClick, ...rest }: ComponentProps<typeof RadixTabs.Trigger>) {
  const choose = useContext(Choose);
  return (
    <RadixTabs.Trigger
      {...rest}
      className={class_names("ui-tab", className)}
      onClick={(event) => {
        onClick?.(event);
        if (!event.defaultPrevented && !rest.disabled) choose?.(rest.value);
      }}
    />
  );
}

// With `keepMounted` an unselected panel stays in the page, hidden and
// inert, so that a scrolled view keeps its place. A panel is no Tab stop of
// its own: Tab goes from the tab to the panel's first control.
export function TabPanel({ className, keepMounted, value, ...rest }: ComponentProps<typeof RadixTabs.Content> & { keepMounted?: boolean }) {
  return <RadixTabs.Content tabIndex={-1} {...rest} value={value} forceMount={keepMounted ? true : undefined} className={class_names("ui-tab-panel", className)} />;
}
