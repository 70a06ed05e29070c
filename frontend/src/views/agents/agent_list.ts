// Which profiles the agents page lists: the search over name, role and
// description, and the runtime and status filters.

import type { AgentProfile } from "../../state";

export type StatusFilter = "all" | "enabled" | "disabled";

export interface ListFilter {
  readonly query: string;
  // A runtime id, or "" for all runtimes.
  readonly runtime: string;
  readonly status: StatusFilter;
}

export const NO_FILTER: ListFilter = { query: "", runtime: "", status: "all" };

export function filter_profiles(profiles: readonly AgentProfile[], filter: ListFilter): readonly AgentProfile[] {
  const query = filter.query.trim().toLowerCase();
  return profiles.filter((profile) =>
    (query === "" || [profile.name, profile.role, profile.description].some((text) => text.toLowerCase().includes(query)))
    && (filter.runtime === "" || profile.runtimeId === filter.runtime)
    && (filter.status === "all" || profile.enabled === (filter.status === "enabled")));
}
