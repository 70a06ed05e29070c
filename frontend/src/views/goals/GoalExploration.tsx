import { useEffect, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { AddIcon, Button, Card, EmptyState, Field, Textarea } from "../ui";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
import { use_task_action } from "../tasks/use_task_action";

interface Props {
  // The composer's unsent text as stored, and where it goes while typed.
  readonly storedInput: string;
  readonly onInputChange: (text: string) => void;
  readonly hasGoals: boolean;
  // The goal dialog beside the composer: in the browser preview, and where no
  // runtime could take the idea to the goal assistant.
  readonly manual: boolean;
  readonly onStart: (text: string) => Promise<void>;
  readonly onCreateManually: () => void;
}

const STORE_AFTER_MS = 400;

// "Start something": a first idea becomes a goal that the goal assistant
// helps to clarify; with no goal yet, the first-goal explanation.
export function GoalExploration({ storedInput, onInputChange, hasGoals, manual, onStart, onCreateManually }: Props) {
  const { pick_text: pick } = use_language();
  const [text, set_text] = useState(storedInput);
  const action = use_task_action();
  // The unsent text is kept with the workspace, a moment after typing stops.
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ text, storedInput, onInputChange });
  latest.current = { text, storedInput, onInputChange };
  // A text on its way to becoming a goal is not kept as unsent: the new goal
  // is shown (which closes this composer) before the start has finished.
  const sending = useRef<string | null>(null);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      clearTimeout(timer.current);
      const { text: typed, storedInput: stored, onInputChange: store } = latest.current;
      if (sending.current === null && typed !== stored) store(typed);
    };
  }, []);
  const change = (value: string) => {
    set_text(value);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => onInputChange(value), STORE_AFTER_MS);
  };
  const start = () => {
    if (text.trim() === "" || sending.current !== null) return;
    clearTimeout(timer.current);
    const typed = text;
    sending.current = typed;
    void action.run(async () => {
      try {
        await onStart(typed.trim());
      } catch (failure) {
        sending.current = null;
        // Closed meanwhile: the text stays unsent for the next visit.
        if (!shown.current) latest.current.onInputChange(typed);
        throw failure;
      }
      // Sent: nothing of it is left unsent, even where the composer closes
      // before it draws again.
      sending.current = null;
      if (latest.current.text === typed) latest.current.text = "";
      latest.current.storedInput = "";
      set_text((current) => (current === typed ? "" : current));
    });
  };
  return (
    <div className="goal-exploration">
      {!hasGoals && (
        <EmptyState className="goal-first" title={pick(T.create_first_goal)}>
          <ul className="goal-first-points">
            <li>{pick(T.goals_saved)}</li>
            <li>{pick(T.runs_by_task)}</li>
          </ul>
        </EmptyState>
      )}
      <Card as="section" className="goal-composer">
        <form onSubmit={(event) => {
          event.preventDefault();
          start();
        }}>
          <Field label={pick(T.capture)} error={action.error}>
            <Textarea name="exploration" rows={4} value={text} placeholder={pick(T.i_want_to)}
              onChange={(event) => change(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                  event.preventDefault();
                  start();
                }
              }} />
          </Field>
          <div className="goal-composer-actions">
            {manual && (
              <Button onClick={onCreateManually}>
                <AddIcon size={14} aria-hidden="true" />
                {pick(T.create_goal_manually)}
              </Button>
            )}
            <Button type="submit" variant="primary" disabled={action.busy || text.trim() === ""}>{pick(T.send)}</Button>
          </div>
        </form>
      </Card>
    </div>
  );
}
