import { use_language } from "../../i18n/LanguageProvider";
import type { Goal, GoalState } from "../../state";
import { AddIcon, Badge, Button, Card, EmptyState, type BadgeTone } from "../ui";
import type { GoalDialogRequest } from "./dialogs/goal_dialog_request";
import { ENTRY_KIND_LABELS, GOAL_VIEW_TEXTS as T, JUDGEMENT_LABELS, WEEKDAYS } from "./goal_texts";
import { format_goal_time } from "./relative_time";

interface Props {
  readonly goal: Goal;
  readonly onDialog: (request: GoalDialogRequest) => void;
  // A next action becomes a task of the goal with that title.
  readonly onCreateTask: (goal_id: string, title: string) => void;
}

const JUDGEMENT_TONE = { on_track: "success", at_risk: "warning", off_track: "danger", unknown: "neutral" } as const satisfies Record<string, BadgeTone>;

function StateSummary({ heading, state }: { heading: string; state: GoalState }) {
  const { pick_text: pick } = use_language();
  return (
    <section className="goal-compare-column">
      <h4>{heading} · v{state.version}</h4>
      {state.summary !== "" && <p>{state.summary}</p>}
      <ul className="goal-entry-list">
        {state.entries.map((entry) => <li key={entry.id}><span className="goal-entry-kind">{pick(ENTRY_KIND_LABELS[entry.kind])}</span> {entry.text}</li>)}
      </ul>
    </section>
  );
}

// "Reviews and next steps": the weekly schedule, "Record review" and the
// reviews, newest first, with their next actions and the goal and context
// of their moment.
export function GoalReviews({ goal, onDialog, onCreateTask }: Props) {
  const { pick_text: pick, language } = use_language();
  const schedule = goal.reviewSchedule;
  const weekday = WEEKDAYS.find(({ day }) => day === schedule?.weekday);
  return (
    <div className="goal-reviews">
      <Card as="section" className="goal-section">
        <header className="goal-section-head">
          <h3>{pick(T.reviews_and_next)}</h3>
          <Button size="sm" variant="primary" onClick={() => onDialog({ kind: "review", goalId: goal.id })}>
            <AddIcon size={14} aria-hidden="true" />
            {pick(T.record_review)}
          </Button>
        </header>
        <div className="goal-schedule">
          {schedule?.enabled === true && (
            <p className="goal-schedule-line">
              <Badge tone="success">{pick(T.weekly_enabled)}</Badge>
              {` ${weekday === undefined ? "" : pick(weekday.label)} ${String(schedule.hour).padStart(2, "0")}:00 · ${schedule.timeZone}`}
            </p>
          )}
          <Button size="sm" onClick={() => onDialog({ kind: "schedule", goalId: goal.id })}>{pick(T.set_schedule)}</Button>
          <p className="goal-section-note">{pick(T.schedule_note)}</p>
        </div>
      </Card>
      {goal.reviews.length === 0 ? <EmptyState title={pick(T.no_reviews)} /> : (
        <ol className="goal-review-list">
          {goal.reviews.slice().reverse().map((review) => (
            <Card as="li" key={review.id} className="goal-review" data-review-id={review.id}>
              <header className="goal-section-head">
                <span>
                  <Badge tone={JUDGEMENT_TONE[review.judgement]}>{pick(JUDGEMENT_LABELS[review.judgement])}</Badge>{" "}
                  <Badge>{pick(review.trigger === "weekly" ? T.weekly : T.manual)}</Badge>
                </span>
                <time className="goal-version-time">{format_goal_time(review.createdAt, language)}</time>
              </header>
              <p>{review.summary}</p>
              {review.evidence !== "" && <p className="goal-criterion-detail">{review.evidence}</p>}
              {review.nextActions.length > 0 && (
                <>
                  <h4>{pick(T.next_actions)}</h4>
                  <ul className="goal-next-actions">
                    {review.nextActions.map((next, index) => (
                      <li key={index}>
                        <span>{next}</span>
                        <Button size="sm" variant="ghost" onClick={() => onCreateTask(goal.id, next)}>
                          <AddIcon size={14} aria-hidden="true" />
                          {pick(T.create_task)}
                        </Button>
                      </li>
                    ))}
                  </ul>
                </>
              )}
              <details className="goal-review-moment">
                <summary>{pick(T.at_the_time)}</summary>
                <p className="goal-version-title">v{review.definition.version} · {review.definition.title}</p>
                <div className="goal-compare">
                  <StateSummary heading={pick(T.before)} state={review.beforeState} />
                  <StateSummary heading={pick(T.after)} state={review.afterState} />
                </div>
              </details>
              {review.needsAssessment && (
                <Button size="sm" onClick={() => onDialog({ kind: "review", goalId: goal.id, reviewId: review.id })}>{pick(T.add_assessment)}</Button>
              )}
            </Card>
          ))}
        </ol>
      )}
    </div>
  );
}
