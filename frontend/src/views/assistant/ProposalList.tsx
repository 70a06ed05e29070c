import { memo, useState } from "react";
import { stored_proposals, type ProposalField, type TaskProposal } from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import type { Goal } from "../../state";
import { AddIcon, Badge, Button, Card, CheckIcon, DateInput, Field, OpenDetailsIcon, RetryIcon } from "../ui";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";
import { StoredText } from "./StoredText";

// What the list says of the assistant's work on proposals, when anything.
export type ProposalStatus = "starting" | "busy" | "checking";

const STATUS_TEXT = { starting: T.proposals_starting, busy: T.proposals_busy, checking: T.proposals_checking } as const;

export interface ProposalActions {
  readonly proposeAgain: () => Promise<void>;
  // No ids adopts every suggestion.
  readonly adopt: (ids?: readonly string[]) => Promise<void>;
  readonly dismiss: (proposal_id: string) => Promise<void>;
  readonly edit: (proposal_id: string, key: ProposalField, value: string) => Promise<void>;
  readonly toggleDependency: (proposal_id: string, other_id: string, on: boolean) => Promise<void>;
}

interface Props {
  readonly goal: Goal;
  readonly status: ProposalStatus | null;
  // Whether a runtime could take a new request.
  readonly canPropose: boolean;
  readonly actions: ProposalActions;
  readonly onAddManually: () => void;
  readonly onOpenTask: (task_id: string) => void;
}

// The assistant's suggested next tasks: each edited, linked, adopted as a
// task or dismissed by the person.
export const ProposalList = memo(function ProposalList({ goal, status, canPropose, actions, onAddManually, onOpenTask }: Props) {
  const { pick_text: pick, failure_message } = use_language();
  const [error, set_error] = useState("");
  const [busy, set_busy] = useState(false);
  const act = (action: () => Promise<void>) => {
    set_error("");
    set_busy(true);
    action().catch((failure: unknown) => set_error(failure_message(failure))).finally(() => set_busy(false));
  };
  const proposals = stored_proposals(goal);
  const shown = proposals.filter((proposal) => proposal.status !== "dismissed");
  const titles = new Map(proposals.map((proposal) => [proposal.id, proposal.title]));
  const suggested = shown.some((proposal) => proposal.status === "suggested");
  const line = status !== null ? pick(STATUS_TEXT[status]) : shown.length === 0 ? pick(T.proposals_none) : null;
  return (
    <Card as="section" className="assistant-proposals" aria-label={pick(T.suggested_tasks)}>
      <header className="goal-section-head">
        <h3>{pick(T.suggested_tasks)}</h3>
        <span className="assistant-actions">
          <Button size="sm" disabled={busy || !canPropose || status !== null} onClick={() => act(actions.proposeAgain)}>
            <RetryIcon size={14} aria-hidden="true" />
            {pick(T.propose_again)}
          </Button>
          <Button size="sm" disabled={busy || !suggested} onClick={() => act(() => actions.adopt())}>
            <CheckIcon size={14} aria-hidden="true" />
            {pick(T.adopt_all)}
          </Button>
          <Button size="sm" onClick={onAddManually}>
            <AddIcon size={14} aria-hidden="true" />
            {pick(T.add_manually)}
          </Button>
        </span>
      </header>
      {line !== null && <p className="assistant-proposals-status" role="status" data-status={status ?? "none"}>{line}</p>}
      {error !== "" && <p className="assistant-error" role="alert">{error}</p>}
      {shown.length > 0 && (
        <ol className="assistant-proposal-list">
          {shown.map((proposal) => (
            <ProposalCard key={proposal.id} proposal={proposal} others={shown} titles={titles} busy={busy} maxDate={goal.deadline}
              actions={actions} act={act} onOpenTask={onOpenTask} />
          ))}
        </ol>
      )}
    </Card>
  );
});

interface CardProps {
  readonly proposal: TaskProposal;
  readonly others: readonly TaskProposal[];
  readonly titles: ReadonlyMap<string, string>;
  readonly busy: boolean;
  readonly maxDate: string;
  readonly actions: ProposalActions;
  readonly act: (action: () => Promise<void>) => void;
  readonly onOpenTask: (task_id: string) => void;
}

function ProposalCard({ proposal, others, titles, busy, maxDate, actions, act, onOpenTask }: CardProps) {
  const { pick_text: pick } = use_language();
  const adopted = proposal.status === "adopted";
  const edit = (key: ProposalField) => (value: string) => act(() => actions.edit(proposal.id, key, value));
  // Dependency choices: the other proposals still in play, and dismissed ones it already depends on.
  const choices = others.filter((other) => other.id !== proposal.id);
  const kept = proposal.dependsOn.filter((id) => !choices.some((other) => other.id === id));
  return (
    <li className="assistant-proposal" data-proposal-id={proposal.id} data-status={proposal.status}>
      <div className="assistant-proposal-head">
        {adopted ? (
          <>
            <span className="assistant-proposal-title">{proposal.title}</span>
            <Badge tone="success">{pick(T.adopted)}</Badge>
            {proposal.taskId !== undefined && (
              <Button size="sm" variant="ghost" onClick={() => onOpenTask(proposal.taskId!)}>
                <OpenDetailsIcon size={14} aria-hidden="true" />
                {pick(T.open_task)}
              </Button>
            )}
          </>
        ) : (
          <>
            <StoredText name="proposalTitle" aria-label={pick(T.proposal_title)} value={proposal.title} onStore={edit("title")} />
            <Button size="sm" variant="primary" disabled={busy} onClick={() => act(() => actions.adopt([proposal.id]))}>{pick(T.adopt)}</Button>
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => act(() => actions.dismiss(proposal.id))}>{pick(T.dismiss)}</Button>
          </>
        )}
      </div>
      <details className="assistant-proposal-details" open={!adopted}>
        <summary>{pick(T.proposal_details)}</summary>
        {adopted ? (
          <dl className="assistant-details">
            <div className="assistant-detail-row"><dt>{pick(T.delivery)}</dt><dd>{proposal.delivery}</dd></div>
            <div className="assistant-detail-row"><dt>{pick(T.acceptance)}</dt><dd>{proposal.acceptance}</dd></div>
            {proposal.deadline !== "" && <div className="assistant-detail-row"><dt>{pick(T.target_date)}</dt><dd>{proposal.deadline}</dd></div>}
            {proposal.dependsOn.length > 0 && (
              <div className="assistant-detail-row">
                <dt>{pick(T.depends_on)}</dt>
                <dd>{proposal.dependsOn.map((id) => titles.get(id) ?? id).join(", ")}</dd>
              </div>
            )}
          </dl>
        ) : (
          <div className="assistant-proposal-fields">
            <Field label={pick(T.delivery)}>
              <StoredText name="proposalDelivery" multiline value={proposal.delivery} onStore={edit("delivery")} />
            </Field>
            <Field label={pick(T.acceptance)}>
              <StoredText name="proposalAcceptance" multiline value={proposal.acceptance} onStore={edit("acceptance")} />
            </Field>
            <Field label={pick(T.target_date)}>
              <DateInput name="proposalDeadline" value={proposal.deadline} max={maxDate === "" ? undefined : maxDate} onChange={edit("deadline")} />
            </Field>
            {(choices.length > 0 || kept.length > 0) && (
              <fieldset className="assistant-proposal-depends">
                <legend>{pick(T.depends_on)}</legend>
                {[...choices.map((other) => other.id), ...kept].map((id) => (
                  <label key={id} className="assistant-check">
                    <input type="checkbox" name="dependsOn" value={id} checked={proposal.dependsOn.includes(id)} disabled={busy}
                      onChange={(event) => act(() => actions.toggleDependency(proposal.id, id, event.target.checked))} />
                    <span>{titles.get(id) ?? id}</span>
                  </label>
                ))}
              </fieldset>
            )}
          </div>
        )}
      </details>
    </li>
  );
}
