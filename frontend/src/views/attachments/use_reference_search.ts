import { useEffect, useState } from "react";
import { LatestSearch, type SearchState } from "../../attachments/reference_search";
import { search_workspace } from "../../shell/commands";
import type { WorkspaceSearchResult } from "../../shell/native_records";

interface Request {
  readonly key: string;
  readonly directories: string[];
  readonly query: string;
}

interface Answer {
  readonly key: string | null;
  readonly state: SearchState<WorkspaceSearchResult>;
}

const SEARCHING: SearchState<WorkspaceSearchResult> = { status: "searching" };
const IDLE: SearchState<WorkspaceSearchResult> = { status: "idle" };

// The search of the working directories for `query` (null: none is wanted).
// Only an answer to the very query and directories of this render is given:
// until it arrives the search is under way, whatever an earlier one found.
export function use_reference_search(directories: readonly string[], query: string | null): SearchState<WorkspaceSearchResult> {
  const [answer, set_answer] = useState<Answer>({ key: null, state: IDLE });
  const [searcher] = useState(() => new LatestSearch<Request, WorkspaceSearchResult>(
    (request) => search_workspace(request.directories, request.query),
    (state, request) => set_answer({ key: request?.key ?? null, state }),
  ));
  const listed = directories.join("\u0000");
  const key = query === null || directories.length === 0 ? null : `${listed}\u0001${query}`;
  useEffect(() => {
    if (key === null) searcher.cancel();
    else searcher.request({ key, directories: listed.split("\u0000"), query: key.slice(listed.length + 1) });
  }, [searcher, key, listed]);
  useEffect(() => () => searcher.cancel(), [searcher]);
  if (key === null) return IDLE;
  return answer.key === key ? answer.state : SEARCHING;
}
