import { memo, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { Tab, TabList } from "../ui";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

export type PaneTab = "conversation" | "members" | "operations" | "artifacts";

const TABS = [
  ["conversation", T.tab_conversation],
  ["members", T.tab_members],
  ["operations", T.tab_operations],
  ["artifacts", T.tab_artifacts],
] as const;

interface Props {
  readonly demo: boolean;
  readonly artifactCount: ReactNode;
  // "2 members · Local history".
  readonly summary: string;
}

// The conversation pane's tabs and its summary line, inside the workbench's
// Tabs, which knows the chosen tab.
export const PaneTabs = memo(function PaneTabs({ demo, artifactCount, summary }: Props) {
  const { pick_text: pick } = use_language();
  return (
    <div className="pane-tabs">
      <TabList>
        {TABS.map(([id, label]) => (
          <Tab key={id} value={id} disabled={id === "operations" && demo}>
            {pick(label)}
            {id === "artifacts" && artifactCount}
          </Tab>
        ))}
      </TabList>
      <span className="pane-summary">{summary}</span>
    </div>
  );
});
