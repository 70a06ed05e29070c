import { accept_goal_change, rebase_goal_change } from "../../../goals";
import { use_language } from "../../../i18n/LanguageProvider";
import type { Goal, GoalState, GoalStateEntry } from "../../../state";
import { Refusal } from "../../../text/both_texts";
import { use_task_action } from "../../tasks/use_task_action";
import { commit_goal } from "../goal_change";
import { ENTRY_KIND_LABELS, GOAL_VIEW_TEXTS as T } from "../goal_texts";
import { GoalDialogFrame } from "./GoalDialogFrame";
import type { GoalDialogProps } from "./goal_dialog_request";

function EntryList({ entries }: { entries: readonly GoalStateEntry[] }) {
  const { pick_text: pick } = use_language();
  return (
    <ul className="goal-entry-list">
      {entries.map((entry) => (
        <li key={entry.id}><span className="goal-entry-kind">{pick(ENTRY_KIND_LABELS[entry.kind])}</span> {entry.text}</li>
      ))}
    </ul>
  );
}

function ContextColumn({ heading, state }: { heading: string; state: GoalState | undefined }) {
  const { pick_text: pick } = use_language();
  return (
    <section className="goal-compare-column">
      <h4>{heading}{state !== undefined && ` · ${pick(T.version)} ${state.version}`}</h4>
      {state !== undefined && state.summary !== "" && <p>{state.summary}</p>}
      {state !== undefined && <EntryList entries={state.entries} />}
    </section>
  );
}

// "Review context change proposal": what it adds beside the context it was
// made against and the current one. A current proposal is applied; one made
// against an older context is set aside and asked again against the current one.
export function ProposalDialog({ request, goal, update, onDone, onClose }: GoalDialogProps<"proposal"> & { goal: Goal }) {
  const { pick_text: pick } = use_language();
  const action = use_task_action();
  const proposal = goal.proposals.find((candidate) => candidate.id === request.proposalId);
  const stale = proposal !== undefined && proposal.baseStateVersion !== goal.currentState.version;
  const base = goal.stateHistory.find((state) => state.version === proposal?.baseStateVersion);
  const submit = () => void action.run(async () => {
    await commit_goal(update, request.goalId, (found, language) => {
      const pending = found.proposals.find((candidate) => candidate.id === request.proposalId && candidate.status === "pending");
      if (pending === undefined) throw new Refusal(T.proposal_missing);
      return stale ? rebase_goal_change(found, pending.id, { language }) : accept_goal_change(found, pending.id, { language });
    });
    onDone(pick(stale ? T.regenerated : T.saved_traceable));
  });
  return (
    <GoalDialogFrame title={pick(T.dialog_proposal)} className="goal-proposal-dialog" action={action}
      submit={pick(stale ? T.regenerate : T.apply_to_context)} onSubmit={submit} onClose={onClose}>
      {proposal === undefined ? <p className="goal-dialog-note">{pick(T.proposal_missing)}</p> : (
        <>
          <p className="goal-dialog-subject">{proposal.title}</p>
          <p className="goal-dialog-note">{proposal.source.label}</p>
          <h4>{pick(T.proposal_entries)}</h4>
          <EntryList entries={proposal.entries} />
          {stale && <p className="goal-dialog-warning" role="status">{pick(T.proposal_stale_warning)}</p>}
          <div className="goal-compare">
            <ContextColumn heading={pick(T.based_on_context)} state={base} />
            <ContextColumn heading={pick(T.current)} state={goal.currentState} />
          </div>
        </>
      )}
    </GoalDialogFrame>
  );
}
