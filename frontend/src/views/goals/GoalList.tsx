import { useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { Goal } from "../../state";
import { AddIcon, Badge, Button, TextInput, class_names } from "../ui";
import { GOAL_STATUS_LABELS, GOAL_VIEW_TEXTS as T } from "./goal_texts";

interface Props {
  readonly goals: readonly Goal[];
  readonly selectedId: string | null;
  readonly exploring: boolean;
  // The unsent text of the "Start something" composer.
  readonly explorationInput: string;
  readonly width: number;
  readonly onSelect: (goal_id: string) => void;
  readonly onExplore: () => void;
}

// The goals whose title and expected outcome, joined by a space, hold the query.
export function matching_goals(goals: readonly Goal[], query: string): readonly Goal[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === "") return goals;
  return goals.filter((goal) => `${goal.title} ${goal.expected}`.toLowerCase().includes(wanted));
}

// The goal list: the exploration entry while exploring or while its text
// waits, then the goals that match the search, in workspace order.
export function GoalList({ goals, selectedId, exploring, explorationInput, width, onSelect, onExplore }: Props) {
  const { pick_text: pick } = use_language();
  const [query, set_query] = useState("");
  const shown = matching_goals(goals, query);
  const pending = explorationInput.trim() !== "";
  return (
    <section className="goal-list-pane" aria-label={pick(T.goal_list)} style={{ width }}>
      <header className="goal-list-head">
        <h1 tabIndex={-1}>{pick(T.goals)}</h1>
        <Button size="sm" variant="primary" onClick={onExplore}>
          <AddIcon size={14} aria-hidden="true" />
          {pick(T.start_something)}
        </Button>
      </header>
      <TextInput type="search" value={query} placeholder={pick(T.search_goals)} aria-label={pick(T.search_goals)}
        onChange={(event) => set_query(event.target.value)} />
      <ul className="goal-list">
        {(exploring || pending) && (
          <li>
            <Button variant="ghost" className={class_names("goal-list-entry", "goal-list-exploration")} aria-current={exploring ? "true" : undefined}
              onClick={onExplore}>
              <span className="goal-list-title">{pick(T.resume_exploration)}</span>
              <span className="goal-list-line">{pending ? explorationInput.trim() : pick(T.new_idea)}</span>
              <Badge tone="accent">{pick(T.exploring)}</Badge>
            </Button>
          </li>
        )}
        {shown.map((goal) => (
          <li key={goal.id}>
            <Button variant="ghost" className="goal-list-entry" data-goal-id={goal.id}
              aria-current={!exploring && goal.id === selectedId ? "true" : undefined} onClick={() => onSelect(goal.id)}>
              <span className="goal-list-title">{goal.title}</span>
              <span className="goal-list-line">{pick(GOAL_STATUS_LABELS[goal.status])}</span>
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}
