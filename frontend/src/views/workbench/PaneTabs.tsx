import { memo, type ReactNode } from "react";
import { useLanguage } from "../../i18n/LanguageProvider";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";

export type PaneTab = "conversation" | "members" | "operations" | "artifacts";

const TABS = [
  ["conversation", T.tab_conversation],
  ["members", T.tab_members],
  ["operations", T.tab_operations],
  ["artifacts", T.tab_artifacts],
] as const;

interface Props {
  readonly tab: PaneTab;
  readonly demo: boolean;
  readonly artifactCount: ReactNode;
  // "2 members · Local history".
  readonly summary: string;
  readonly onSelect: (tab: PaneTab) => void;
}

// The conversation pane's tabs and its summary line.
export const PaneTabs = memo(function PaneTabs({ tab, demo, artifactCount, summary, onSelect }: Props) {
  const { pick_text: pick } = useLanguage();
  return (
    <div className="pane-tabs">
      <div role="tablist">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            disabled={id === "operations" && demo}
            onClick={() => onSelect(id)}
          >
            {pick(label)}
            {id === "artifacts" && artifactCount}
          </button>
        ))}
      </div>
      <span className="pane-summary">{summary}</span>
    </div>
  );
});
