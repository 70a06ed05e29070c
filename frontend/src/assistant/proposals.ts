// Task proposals: checking one from a reply, checking a whole list with its
// dependency graph, and merging a reply's proposals into the stored ones.
// Proposal ids come from the model, so they are looked up in Maps and Sets
// only: "__proto__" or "constructor" is just another id.

import { checked_record, date_field, field, is_identifier, is_record, is_valid_text, text_field, type ControlScan, type Fields } from "./fields";
import { ASSISTANT_TEXTS, FIELD_LABELS, invalid_record, numbered, refuse_assistant } from "./messages";
import { proposal_record, type TaskProposal } from "./records";

const PROPOSAL_KEYS = new Set(["id", "title", "delivery", "acceptance", "deadline", "dependsOn"]);
const STATUSES = new Set(["suggested", "adopted", "dismissed"]);
export const PROPOSAL_LIMIT = 100;
export const DEPENDENCY_LIMIT = 100;

// Proposals this module built from checked fields: checking such a record
// again finds nothing new, so a reply's proposals are not read twice.
const checked_records = new WeakSet<object>();

interface ProposalFields {
  readonly id: string;
  readonly title: string;
  readonly delivery: string;
  readonly acceptance: string;
  readonly deadline: string;
  readonly dependsOn: readonly string[];
}

// The fields a proposal carries, in the order they are checked.
function checked_fields(proposal: Fields, index: number, scan: ControlScan): ProposalFields {
  const id = field(proposal, "id");
  if (!is_valid_text(id, scan) || !is_identifier(id)) refuse_assistant(ASSISTANT_TEXTS.proposal_id_invalid);
  const depends_on = field(proposal, "dependsOn");
  if (!Array.isArray(depends_on) || depends_on.length > DEPENDENCY_LIMIT || !depends_on.every(is_identifier)) {
    refuse_assistant(ASSISTANT_TEXTS.dependencies_invalid);
  }
  if (new Set(depends_on).size !== depends_on.length) refuse_assistant(ASSISTANT_TEXTS.dependencies_repeated);
  return {
    id,
    title: text_field(field(proposal, "title"), () => numbered(FIELD_LABELS.proposal_title, index), true, scan),
    delivery: text_field(field(proposal, "delivery"), () => numbered(FIELD_LABELS.proposal_delivery, index), true, scan),
    acceptance: text_field(field(proposal, "acceptance"), () => numbered(FIELD_LABELS.proposal_acceptance, index), true, scan),
    deadline: date_field(field(proposal, "deadline"), FIELD_LABELS.deadline, scan),
    dependsOn: depends_on,
  };
}

// One proposal of a reply (`index` names it in messages), as a new suggestion;
// `scan` as for a draft.
export function validate_task_proposal(value: unknown, goal_version: number, index = 0, scan: ControlScan = "scan"): TaskProposal {
  const proposal = checked_record(value, PROPOSAL_KEYS, () => numbered(FIELD_LABELS.proposal, index));
  const checked = proposal_record({ ...checked_fields(proposal, index, scan), status: "suggested", baseGoalVersion: goal_version });
  checked_records.add(checked);
  return checked;
}

// Depth first from each proposal in list order; a proposal finished once is
// not walked again.
function check_graph(list: readonly ProposalFields[]): void {
  const by_id = new Map(list.map((proposal) => [proposal.id, proposal]));
  const on_path = new Set<string>();
  const finished = new Set<string>();
  const visit = (proposal: ProposalFields): void => {
    on_path.add(proposal.id);
    for (const id of proposal.dependsOn) {
      const prerequisite = by_id.get(id);
      if (prerequisite === undefined) refuse_assistant(ASSISTANT_TEXTS.dependency_missing);
      if (on_path.has(id)) refuse_assistant(ASSISTANT_TEXTS.dependency_cycle);
      if (prerequisite.deadline !== "" && proposal.deadline !== "" && prerequisite.deadline > proposal.deadline) {
        refuse_assistant(ASSISTANT_TEXTS.dependent_too_early);
      }
      if (!finished.has(id)) visit(prerequisite);
    }
    on_path.delete(proposal.id);
    finished.add(proposal.id);
  };
  for (const proposal of list) if (!finished.has(proposal.id)) visit(proposal);
}

// Throws the refusal of the first failing check.
export function validate_proposal_set(list: unknown, goal_deadline: string, goal_version: number): void {
  if (!Array.isArray(list) || list.length > PROPOSAL_LIMIT) refuse_assistant(ASSISTANT_TEXTS.proposal_list_invalid);
  const seen = new Set<string>();
  const checked: ProposalFields[] = [];
  list.forEach((value: unknown, index) => {
    if (!is_record(value)) refuse_assistant(invalid_record(numbered(FIELD_LABELS.proposal, index)));
    const fields = checked_records.has(value) ? (value as unknown as ProposalFields) : checked_fields(value, index, "scan");
    if (seen.has(fields.id)) refuse_assistant(ASSISTANT_TEXTS.proposal_id_repeated);
    seen.add(fields.id);
    const status = field(value, "status");
    if (typeof status !== "string" || !STATUSES.has(status)) refuse_assistant(ASSISTANT_TEXTS.proposal_status_invalid);
    if (status !== "adopted") {
      if (field(value, "baseGoalVersion") !== goal_version) refuse_assistant(ASSISTANT_TEXTS.proposal_outdated);
      if (goal_deadline !== "" && fields.deadline !== "" && fields.deadline > goal_deadline) {
        refuse_assistant(ASSISTANT_TEXTS.proposal_after_goal);
      }
    }
    checked.push(fields);
  });
  check_graph(checked);
}

// The list to store after a plan reply: adopted proposals as they are, the
// person's edited suggestions moved to this goal version, then the reply's
// new ones. An edited suggestion wins over a new one with its id.
export function merge_task_proposals(
  current: readonly TaskProposal[], incoming: readonly TaskProposal[], goal_version: number,
): TaskProposal[] {
  // Stored lists are read defensively: an element that is no record is dropped.
  const records = current.filter((proposal) => is_record(proposal));
  const adopted = records.filter((proposal) => proposal.status === "adopted");
  const adopted_ids = new Set(adopted.map((proposal) => proposal.id));
  if (incoming.some((proposal) => adopted_ids.has(proposal.id))) refuse_assistant(ASSISTANT_TEXTS.adopted_id_reused);
  const edited = records
    .filter((proposal) => proposal.status === "suggested" && proposal.edited === true)
    .map((proposal) => proposal.baseGoalVersion === goal_version ? proposal : { ...proposal, baseGoalVersion: goal_version });
  const kept = new Set([...adopted_ids, ...edited.map((proposal) => proposal.id)]);
  return [...adopted, ...edited, ...incoming.filter((proposal) => !kept.has(proposal.id))];
}
