import { use_language } from "../../i18n/LanguageProvider";
import type { Goal } from "../../state";
import { Badge, Card } from "../ui";
import { CRITERION_STATUS_LABELS, ENTRY_KIND_LABELS, GOAL_VIEW_TEXTS as T } from "./goal_texts";
import { source_line } from "./GoalOverview";
import { format_goal_time } from "./relative_time";

// "Progress history": every definition version and every context version,
// newest first, each with why it was made and when.
export function GoalHistory({ goal }: { goal: Goal }) {
  const { pick_text: pick, language } = use_language();
  return (
    <div className="goal-history">
      <Card as="section" className="goal-section">
        <h3>{pick(T.definition_versions)}</h3>
        <ol className="goal-versions">
          {goal.definitions.slice().reverse().map((definition) => (
            <li key={definition.version} data-version={definition.version}>
              <header>
                <Badge tone={definition.version === goal.version ? "accent" : "neutral"}>v{definition.version}</Badge>
                <span className="goal-version-reason">{definition.reason}</span>
                <time className="goal-version-time">{format_goal_time(definition.createdAt, language)}</time>
              </header>
              <p className="goal-version-title">{definition.title}</p>
              {definition.expected !== "" && <p>{definition.expected}</p>}
              {definition.criteria.length > 0 && (
                <ul className="goal-version-criteria" aria-label={pick(T.success_criteria)}>
                  {definition.criteria.map((criterion) => (
                    <li key={criterion.id}>{criterion.text} <span className="goal-criterion-detail">{pick(CRITERION_STATUS_LABELS[criterion.status])}</span></li>
                  ))}
                </ul>
              )}
            </li>
          ))}
        </ol>
      </Card>
      <Card as="section" className="goal-section">
        <h3>{pick(T.context_versions)}</h3>
        <ol className="goal-versions">
          {goal.stateHistory.slice().reverse().map((state) => (
            <li key={state.version} data-version={state.version}>
              <header>
                <Badge tone={state.version === goal.currentState.version ? "accent" : "neutral"}>v{state.version}</Badge>
                <span className="goal-version-reason">{state.reason}</span>
                <time className="goal-version-time">{format_goal_time(state.createdAt, language)}</time>
              </header>
              <p className="goal-criterion-detail">{source_line(state.source, pick)}</p>
              {state.summary !== "" && <p>{state.summary}</p>}
              {state.entries.length > 0 && (
                <ul className="goal-version-criteria">
                  {state.entries.map((entry) => <li key={entry.id}><span className="goal-entry-kind">{pick(ENTRY_KIND_LABELS[entry.kind])}</span> {entry.text}</li>)}
                </ul>
              )}
            </li>
          ))}
        </ol>
      </Card>
    </div>
  );
}
