import type { WorkspaceSnapshot } from "../../../state";
// Which goal dialog is open (one at a time) and what it was opened on.
export type GoalDialogRequest =
  | { readonly kind: "create" }
  // The definition version the revision was opened on.
  | { readonly kind: "revise"; readonly goalId: string; readonly version: number }
  // The context version the dialog was opened on; with an entry, that entry revised.
  | { readonly kind: "context"; readonly goalId: string; readonly baseStateVersion: number; readonly entryId?: string }
  | { readonly kind: "criterion"; readonly goalId: string; readonly criterionId: string }
  // An empty stage id adds a stage.
  | { readonly kind: "stage"; readonly goalId: string; readonly stageId: string }
  // With a review, the assessment of that weekly snapshot.
  | { readonly kind: "review"; readonly goalId: string; readonly reviewId?: string }
  | { readonly kind: "schedule"; readonly goalId: string }
  | { readonly kind: "proposal"; readonly goalId: string; readonly proposalId: string };

export interface GoalDialogProps<Kind extends GoalDialogRequest["kind"]> {
  readonly request: Extract<GoalDialogRequest, { kind: Kind }>;
  readonly update: (transform: (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot) => Promise<void>;
  // Closes the dialog after a save, with the outcome to tell when there is one.
  readonly onDone: (outcome?: string) => void;
  readonly onClose: () => void;
}
