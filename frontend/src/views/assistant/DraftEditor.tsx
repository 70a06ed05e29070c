import { memo, useEffect, useRef, useState } from "react";
import { ASSISTANT_TEXTS, draft_from_goal, draft_versions, stored_draft, type DraftCriterion, type DraftVersions, type GoalDraft } from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import type { Goal } from "../../state";
import { AddIcon, Badge, Button, Card, CloseIcon, DateInput, Field, IconButton, Textarea, TextInput, use_focus_request } from "../ui";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";

// Typing is drawn at once; the store takes the whole draft a moment after
// the last keystroke (and at once on leaving, confirming or blurring), so a
// large workspace's save never sits on the keystroke path.
export const DRAFT_STORE_AFTER_MS = 250;

interface Props {
  readonly goal: Goal;
  // Stores the whole draft against the versions it was opened on; a goal
  // changed meanwhile is refused.
  readonly onEdit: (draft: GoalDraft, versions: DraftVersions) => Promise<void>;
  readonly onConfirm: (draft: GoalDraft, versions: DraftVersions) => Promise<void>;
}

function shown_draft(goal: Goal): GoalDraft {
  return stored_draft(goal) ?? draft_from_goal(goal);
}

const same = (left: unknown, right: unknown) => JSON.stringify(left) === JSON.stringify(right);
const EMPTY_CRITERION: DraftCriterion = { text: "", baseline: "", target: "", method: "" };

// The goal as the assistant and the person shape it before it is confirmed.
export const DraftEditor = memo(function DraftEditor({ goal, onEdit, onConfirm }: Props) {
  const { pick_text: pick, failure_message } = use_language();
  const [draft, set_draft] = useState(() => shown_draft(goal));
  const [versions, set_versions] = useState(() => draft_versions(goal));
  const [error, set_error] = useState("");
  const [changed, set_changed] = useState(false);
  const [confirming, set_confirming] = useState(false);
  // A criterion just added takes the focus, in its first field.
  const last_criterion = useRef<HTMLLIElement>(null);
  const [added, set_added] = useState(0);
  use_focus_request(last_criterion, added);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The person's own confirmation moves the versions too: no message for that.
  const confirming_now = useRef(false);
  const latest = useRef({ draft, versions, onEdit, goal });
  latest.current = { draft, versions, onEdit, goal };

  // The draft changed underneath (a reply, a revision): take it in, unless
  // the person's own edit is still on its way.
  const stored = shown_draft(goal);
  const stored_versions = draft_versions(goal);
  useEffect(() => {
    if (timer.current !== undefined) return;
    if (!same(stored, latest.current.draft)) set_draft(stored);
    if (!same(stored_versions, latest.current.versions)) {
      set_versions(stored_versions);
      if (!confirming_now.current) set_changed(true);
    }
  // Compared by content: a new record with the same draft changes nothing.
  }, [JSON.stringify(stored), stored_versions.goal, stored_versions.state]);

  const flush = async (): Promise<boolean> => {
    if (timer.current === undefined) return true;
    clearTimeout(timer.current);
    timer.current = undefined;
    const { draft: typed, versions: opened, onEdit: store } = latest.current;
    try {
      await store(typed, opened);
      return true;
    } catch {
      // The goal or its context changed: show the latest draft instead.
      const now = latest.current.goal;
      set_draft(shown_draft(now));
      set_versions(draft_versions(now));
      set_changed(true);
      return false;
    }
  };
  useEffect(() => () => void flush(), []);

  const change = (next: GoalDraft) => {
    set_draft(next);
    set_changed(false);
    set_error("");
    latest.current.draft = next;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void flush(), DRAFT_STORE_AFTER_MS);
  };
  const set_field = (key: "title" | "expected" | "deadline" | "constraints" | "currentSummary", value: string) =>
    change({ ...draft, [key]: value });
  const set_criterion = (index: number, key: keyof DraftCriterion, value: string) =>
    change({ ...draft, criteria: draft.criteria.map((each, at) => (at === index ? { ...each, [key]: value } : each)) });

  const confirm = async () => {
    set_error("");
    set_confirming(true);
    confirming_now.current = true;
    try {
      if (!(await flush())) return;
      await onConfirm(latest.current.draft, latest.current.versions);
    } catch (failure) {
      set_error(failure_message(failure));
    } finally {
      confirming_now.current = false;
      set_confirming(false);
    }
  };

  const confirmed = goal.assistant?.confirmedVersion === goal.version;
  return (
    <Card as="section" className="assistant-draft" aria-label={pick(confirmed ? T.goal_draft : T.goal_to_confirm)}>
      <header className="goal-section-head">
        <h3>{pick(confirmed ? T.goal_draft : T.goal_to_confirm)}</h3>
        <Badge>{pick(T.editable)}</Badge>
      </header>
      {changed && <p className="assistant-draft-changed" role="alert">{pick(ASSISTANT_TEXTS.draft_changed_edit)}</p>}
      <Field label={pick(T.name)}>
        <TextInput name="draftTitle" value={draft.title} onChange={(event) => set_field("title", event.target.value)} onBlur={() => void flush()} />
      </Field>
      <Field label={pick(T.expected)}>
        <Textarea name="draftExpected" rows={2} value={draft.expected} onChange={(event) => set_field("expected", event.target.value)}
          onBlur={() => void flush()} />
      </Field>
      <Field label={pick(T.target_date)}>
        <DateInput name="draftDeadline" value={draft.deadline} onChange={(value) => set_field("deadline", value)} />
      </Field>
      <fieldset className="assistant-criteria">
        <legend>{pick(T.criteria)}</legend>
        <p className="assistant-hint">{pick(T.criteria_hint)}</p>
        <ol>
          {draft.criteria.map((criterion, index) => (
            <li key={index} className="assistant-criterion" ref={index === draft.criteria.length - 1 ? last_criterion : undefined}>
              <div className="assistant-criterion-head">
                <Field label={`${pick(T.criterion)} ${index + 1}`}>
                  <TextInput name="criterionText" value={criterion.text} onChange={(event) => set_criterion(index, "text", event.target.value)}
                    onBlur={() => void flush()} />
                </Field>
                <IconButton size="sm" label={pick(T.remove_criterion).replace("{n}", String(index + 1))} icon={<CloseIcon size={14} aria-hidden="true" />}
                  onClick={() => change({ ...draft, criteria: draft.criteria.filter((_, at) => at !== index) })} />
              </div>
              <div className="assistant-criterion-fields">
                <Field label={pick(T.method)}>
                  <TextInput name="criterionMethod" value={criterion.method} onChange={(event) => set_criterion(index, "method", event.target.value)}
                    onBlur={() => void flush()} />
                </Field>
                <Field label={pick(T.target)}>
                  <TextInput name="criterionTarget" value={criterion.target} onChange={(event) => set_criterion(index, "target", event.target.value)}
                    onBlur={() => void flush()} />
                </Field>
                <Field label={pick(T.baseline)}>
                  <TextInput name="criterionBaseline" value={criterion.baseline}
                    onChange={(event) => set_criterion(index, "baseline", event.target.value)} onBlur={() => void flush()} />
                </Field>
              </div>
            </li>
          ))}
        </ol>
        <Button size="sm" onClick={() => {
          change({ ...draft, criteria: [...draft.criteria, EMPTY_CRITERION] });
          set_added((count) => count + 1);
        }}>
          <AddIcon size={14} aria-hidden="true" />
          {pick(T.add_criterion)}
        </Button>
      </fieldset>
      <Field label={pick(T.constraints)}>
        <Textarea name="draftConstraints" rows={2} value={draft.constraints} onChange={(event) => set_field("constraints", event.target.value)}
          onBlur={() => void flush()} />
      </Field>
      <Field label={pick(T.current_context)}>
        <Textarea name="draftSummary" rows={2} value={draft.currentSummary} onChange={(event) => set_field("currentSummary", event.target.value)}
          onBlur={() => void flush()} />
      </Field>
      {error !== "" && <p className="assistant-error" role="alert">{error}</p>}
      <div className="assistant-draft-actions">
        <Button variant="primary" className="assistant-confirm" disabled={confirming} onClick={() => void confirm()}>{pick(T.confirm)}</Button>
      </div>
    </Card>
  );
});
