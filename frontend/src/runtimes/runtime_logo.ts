// Which mark stands for a runtime: its own when it is a known tool, else that
// of the tool its adapter is named after, else the generic one.
import type { RuntimeAdapter } from "../state";
import { known_runtime } from "../state/known_runtimes";

export interface RuntimeLogo {
  // The known tool it stands for, or "generic".
  readonly logo: string;
  // The known tool's letters; a tool the page does not know has none, and
  // the view draws a command line's symbol for it.
  readonly mark?: string;
}

export function runtime_logo(runtime_id: string | undefined, adapter: RuntimeAdapter | undefined): RuntimeLogo {
  const row = known_runtime(runtime_id) ?? known_runtime(adapter);
  return row === undefined ? { logo: "generic" } : { logo: row.id, mark: row.mark };
}
