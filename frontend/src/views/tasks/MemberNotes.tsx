import { use_language } from "../../i18n/LanguageProvider";
import type { TaskMember, TaskRecord, WorkspaceSettings } from "../../state";
import { member_notes } from "../../tasks/member_notes";

// The notes under a member's controls, in the member panel and the recipient picker.
export function MemberNotes({ task, member, settings }: { task: TaskRecord; member: TaskMember; settings: WorkspaceSettings }) {
  const { pick_text: pick } = use_language();
  const notes = member_notes(task, member, settings.runtimes, settings.models);
  if (notes.length === 0) return null;
  return (
    <ul className="member-notes">
      {notes.map((note) => <li key={note.en}>{pick(note)}</li>)}
    </ul>
  );
}
