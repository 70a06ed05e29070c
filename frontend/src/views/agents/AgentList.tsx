import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, RuntimeConfig } from "../../state";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { Badge, Button, EmptyState, SearchIcon, Select, TextInput } from "../ui";
import { filter_profiles, NO_FILTER, type ListFilter, type StatusFilter } from "./agent_list";
import { AGENTS_TEXTS as T } from "./agents_texts";

interface Props {
  readonly profiles: readonly AgentProfile[];
  readonly runtimes: readonly RuntimeConfig[];
  readonly filter: ListFilter;
  readonly onFilter: (filter: ListFilter) => void;
  readonly selectedId: string | null;
  readonly onSelect: (profile_id: string) => void;
  // Profiles with unsaved edits, marked with " *".
  readonly edited: ReadonlySet<string>;
  // Linked existing goals and active runs per profile.
  readonly counts: (profile: AgentProfile) => { goals: number; active: number };
}

// The profiles matching the search and filters, with their runtime, model,
// goal links, active runs and version.
export function AgentList({ profiles, runtimes, filter, onFilter, selectedId, onSelect, edited, counts }: Props) {
  const { pick_text: pick } = use_language();
  const shown = filter_profiles(profiles, filter);
  const change = (patch: Partial<ListFilter>) => onFilter({ ...filter, ...patch });
  return (
    <section className="agent-list" aria-label={pick(T.profile_list)}>
      <div className="agent-list-filters">
        <span className="agent-search">
          <SearchIcon size={14} aria-hidden="true" />
          <TextInput type="search" aria-label={pick(T.search)} placeholder={pick(T.search)} value={filter.query}
            onChange={(event) => change({ query: event.target.value })} />
        </span>
        <Select aria-label={pick(T.runtime_filter)} value={filter.runtime} onChange={(event) => change({ runtime: event.target.value })}>
          <option value="">{pick(T.all_runtimes)}</option>
          {runtimes.map((runtime) => <option key={runtime.id} value={runtime.id}>{runtime.name}</option>)}
        </Select>
        <Select aria-label={pick(T.status_filter)} value={filter.status} onChange={(event) => change({ status: event.target.value as StatusFilter })}>
          <option value="all">{pick(T.all_statuses)}</option>
          <option value="enabled">{pick(T.enabled)}</option>
          <option value="disabled">{pick(T.disabled)}</option>
        </Select>
      </div>
      <p className="agent-list-count">{`${shown.length} / ${profiles.length} ${pick(T.profiles)}`}</p>
      {shown.length === 0 ? (
        profiles.length === 0 ? <EmptyState title={pick(T.no_profiles)} /> : (
          <EmptyState title={pick(T.no_matches)}>
            <Button size="sm" onClick={() => onFilter(NO_FILTER)}>{pick(T.clear_filters)}</Button>
          </EmptyState>
        )
      ) : (
        <ul className="agent-list-items">
          {shown.map((profile) => {
            const runtime = runtimes.find((candidate) => candidate.id === profile.runtimeId);
            const { goals, active } = counts(profile);
            return (
              <li key={profile.id}>
                <button type="button" className="agent-item" data-profile-id={profile.id} aria-current={profile.id === selectedId}
                  onClick={() => onSelect(profile.id)}>
                  <span className="agent-item-head">
                    <span className="agent-item-name">{profile.name + (edited.has(profile.id) ? pick(T.unsaved_mark) : "")}</span>
                    <Badge tone={profile.enabled ? "success" : "neutral"}>{pick(profile.enabled ? T.enabled : T.disabled)}</Badge>
                  </span>
                  <span className="agent-item-role">{profile.role}</span>
                  <span className="agent-item-runtime">
                    <RuntimeLogo runtimeId={profile.runtimeId} adapter={runtime?.adapter} label={runtime?.name ?? profile.runtimeId} />
                    {`${runtime?.name ?? profile.runtimeId} / ${profile.modelId !== "" ? profile.modelId : pick(T.default_model)}`}
                  </span>
                  <span className="agent-item-counts">
                    {`${goals} ${pick(T.goals_unit)} · ${active} ${pick(T.active_runs_unit)} · v${profile.version}`}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
