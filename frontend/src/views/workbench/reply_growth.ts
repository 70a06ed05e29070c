import type { TaskRecord } from "../../state";
import { differs_only_in_output } from "../../tasks/output_change";

// Whether `after` differs from `before` only in what the agents wrote: the
// same fields apart from the events and messages, no message gone, and every
// message that is new or changed an agent's. A streaming run makes such a
// change with nearly every event, a hundred a second; the conversation takes
// them at the live views' shared tick, so that it is laid out and painted
// four times a second rather than every frame. A person's own message is
// taken at once.
export function only_agent_output_came(before: TaskRecord, after: TaskRecord): boolean {
  if (!differs_only_in_output(before, after)) return false;
  const earlier = before.messages;
  const later = after.messages;
  if (earlier === later) return true;
  if (later.length < earlier.length) return false;
  for (let index = later.length - 1; index >= 0; index -= 1) {
    const was = earlier[index];
    const now = later[index];
    if (was === now) continue;
    if (now.role === "user" || (was !== undefined && (was.role === "user" || was.id !== now.id))) return false;
  }
  return true;
}
