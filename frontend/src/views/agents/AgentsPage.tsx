import "./agents.css";
import { useMemo, useRef, useState } from "react";
import {
  add_profile, change_profile, duplicate_agent_profile, profile_usage, set_goal_links, set_profile_enabled, update_agent_profile,
} from "../../agents";
import { last_scan } from "../../discovery/report";
import { use_language } from "../../i18n/LanguageProvider";
import type { AgentProfile, Transform, WorkspaceSnapshot } from "../../state";
import type { BothTexts } from "../../text/both_texts";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { AddIcon, Badge, Button, CopyIcon, EmptyState, Tab, TabList, TabPanel, Tabs, use_focus_request } from "../ui";
import { AgentList } from "./AgentList";
import { NO_FILTER, type ListFilter } from "./agent_list";
import { AGENTS_TEXTS as T } from "./agents_texts";
import { ConfigurationTab } from "./ConfigurationTab";
import { CreateTaskDialog } from "./CreateTaskDialog";
import { NewAgentDialog } from "./NewAgentDialog";
import { draft_changes, draft_edited, draft_of, footer_line, type ProfileDraft } from "./profile_draft";
import { GoalsTab, RunsTab, TasksTab } from "./UsageTabs";

export interface AgentsPageProps {
  readonly snapshot: WorkspaceSnapshot;
  readonly update: (transform: Transform) => Promise<void>;
  // The profile to show first (a task member's link), if any.
  readonly profileId?: string | null;
  // The new-task dialog with this profile as executor, in that goal ("" for none).
  readonly onCreateTask: (profile_id: string, goal_id: string) => void;
  readonly onOpenTask: (task_id: string) => void;
  readonly onOpenRun: (task_id: string, run_id: string, member_id: string) => void;
}

type TabName = "configuration" | "goals" | "tasks" | "runs";

// The profile manager: the list, the selected profile's detail and its
// drafts, kept per profile while the person moves between them.
export function AgentsPage({ snapshot, update, profileId = null, onCreateTask, onOpenTask, onOpenRun }: AgentsPageProps) {
  const { pick_text: pick, language, failure_message } = use_language();
  const [filter, set_filter] = useState<ListFilter>(NO_FILTER);
  const [chosen, set_chosen] = useState<string | null>(profileId);
  const [drafts, set_drafts] = useState<ReadonlyMap<string, ProfileDraft>>(new Map());
  const [tab, set_tab] = useState<TabName>("configuration");
  const [notice, set_notice] = useState<BothTexts | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const [busy, set_busy] = useState(false);
  const [creating, set_creating] = useState(false);
  const [tasking, set_tasking] = useState(false);
  // A profile just created takes the focus, at its heading, once its dialog
  // has let the focus go.
  const detail_heading = useRef<HTMLHeadingElement>(null);
  const created_now = useRef(false);
  const [created, set_created] = useState(0);
  use_focus_request(detail_heading, created);
  const close_new_agent = () => {
    set_creating(false);
    if (created_now.current) set_created((count) => count + 1);
    created_now.current = false;
  };
  const { agents: profiles, settings, goals, tasks } = snapshot;
  const profile = profiles.find((candidate) => candidate.id === chosen) ?? profiles[0];
  const usage = useMemo(() => new Map(profiles.map((each) => [each.id, profile_usage(each.id, tasks)])), [profiles, tasks]);
  const edited = useMemo(() => new Set(profiles.filter((each) => {
    const draft = drafts.get(each.id);
    return draft !== undefined && draft_edited(draft, each);
  }).map((each) => each.id)), [profiles, drafts]);

  const select = (profile_id: string) => {
    set_chosen(profile_id);
    set_notice(null);
    set_error(null);
  };
  const forget_draft = (profile_id: string) => set_drafts((current) => {
    const next = new Map(current);
    next.delete(profile_id);
    return next;
  });
  // Every action is one store update; its refusal or failed save shows in the footer.
  const act = (transform: Transform, done: BothTexts, after?: () => void) => {
    if (busy) return;
    set_busy(true);
    set_error(null);
    update(transform).then(() => {
      after?.();
      set_notice(done);
    }, (failure: unknown) => set_error(failure_message(failure))).finally(() => set_busy(false));
  };

  const stored_new = (created: AgentProfile) => update((current) => add_profile(current, created)).then(() => {
    select(created.id);
    set_tab("configuration");
    created_now.current = true;
    set_notice(T.agent_created);
  });

  if (profile === undefined) {
    return (
      <section className="agents-page" data-empty="">
        <header className="agents-header"><h1 tabIndex={-1}>{pick(T.heading)}</h1></header>
        <EmptyState title={pick(T.no_profiles)}>
          <Button variant="primary" onClick={() => set_creating(true)}><AddIcon size={14} aria-hidden="true" />{pick(T.create_first)}</Button>
        </EmptyState>
        {creating && <NewAgentDialog settings={settings} onClose={close_new_agent} onCreate={stored_new} />}
      </section>
    );
  }

  const draft = drafts.get(profile.id) ?? draft_of(profile);
  const runtime = settings.runtimes.find((candidate) => candidate.id === profile.runtimeId);
  const profile_usage_now = usage.get(profile.id) ?? { executions: [], active: [], tasks: [] };
  const existing_goals = (each: AgentProfile) => goals.filter((goal) => each.assignedGoalIds.includes(goal.id)).length;
  const save = () => act(
    (current) => change_profile(current, profile.id, (stored) => update_agent_profile(stored, draft_changes(draft), current.settings, language)),
    T.profile_saved, () => forget_draft(profile.id));
  const footer = footer_line(profile, drafts.get(profile.id), settings, error, notice);

  return (
    <section className="agents-page">
      <header className="agents-header">
        <h1 tabIndex={-1}>{pick(T.heading)}</h1>
        <Button variant="primary" className="new-agent" onClick={() => set_creating(true)}>
          <AddIcon size={14} aria-hidden="true" />{pick(T.new_agent)}
        </Button>
      </header>
      <div className="agents-body">
        <AgentList profiles={profiles} runtimes={settings.runtimes} filter={filter} onFilter={set_filter} selectedId={profile.id}
          onSelect={select} edited={edited}
          counts={(each) => ({ goals: existing_goals(each), active: usage.get(each.id)?.active.length ?? 0 })} />
        <article className="agent-detail" data-profile-id={profile.id}>
          <header className="agent-detail-header">
            <RuntimeLogo runtimeId={profile.runtimeId} adapter={runtime?.adapter} label={runtime?.name ?? profile.runtimeId} />
            <div className="agent-detail-title">
              <h2 tabIndex={-1} ref={detail_heading}>{profile.name}<span className="agent-detail-version">{` v${profile.version}`}</span></h2>
              <p>
                {profile.role}
                {` · ${profile_usage_now.active.length} ${pick(T.active_runs_unit)} · ${profile_usage_now.tasks.length} ${pick(T.tasks_unit)}`}
              </p>
            </div>
            {!profile.enabled && <Badge>{pick(T.disabled)}</Badge>}
            <div className="agent-detail-actions">
              <Button size="sm" disabled={busy} onClick={() => {
                const copy = duplicate_agent_profile(profile, language);
                act((current) => add_profile(current, copy), T.duplicated, () => select(copy.id));
              }}>
                <CopyIcon size={14} aria-hidden="true" />{pick(T.duplicate)}
              </Button>
              <Button size="sm" disabled={busy} onClick={() => act(
                (current) => change_profile(current, profile.id, (stored) => set_profile_enabled(stored, !stored.enabled)),
                profile.enabled ? T.now_disabled : T.now_enabled)}>
                {pick(profile.enabled ? T.disable : T.enable)}
              </Button>
              <Button size="sm" variant="primary" disabled={!profile.enabled} onClick={() => set_tasking(true)}>{pick(T.create_task)}</Button>
            </div>
          </header>
          {!profile.enabled && <p className="agent-disabled-note">{pick(T.disabled_note)}</p>}
          <Tabs value={tab} onValueChange={(value) => set_tab(value as TabName)} className="agent-tabs">
            <TabList aria-label={pick(T.profile_tabs)}>
              <Tab value="configuration">{pick(T.configuration)}</Tab>
              <Tab value="goals">{pick(T.goals)}</Tab>
              <Tab value="tasks">{pick(T.tasks)}</Tab>
              <Tab value="runs">{pick(T.runs_and_versions)}</Tab>
            </TabList>
            <TabPanel value="configuration">
              <ConfigurationTab profile={profile} draft={draft} settings={settings} scan={last_scan(snapshot)} footer={footer} busy={busy}
                onDraft={(next) => {
                  set_notice(null);
                  set_error(null);
                  set_drafts((current) => new Map(current).set(profile.id, next));
                }}
                onRevert={() => {
                  forget_draft(profile.id);
                  set_error(null);
                  set_notice(T.reverted);
                }}
                onSave={save} />
            </TabPanel>
            <TabPanel value="goals">
              <GoalsTab profile={profile} goals={goals} usage={profile_usage_now} busy={busy}
                onCreateTask={(goal_id) => onCreateTask(profile.id, goal_id)}
                onLinks={(ids) => act((current) => change_profile(current, profile.id, (stored) => set_goal_links(stored, ids)), T.goal_links_updated)} />
            </TabPanel>
            <TabPanel value="tasks">
              <TasksTab usage={profile_usage_now} goals={goals} onOpenTask={onOpenTask} />
            </TabPanel>
            <TabPanel value="runs">
              <RunsTab profile={profile} usage={profile_usage_now} settings={settings} onViewTrace={onOpenRun} />
            </TabPanel>
          </Tabs>
        </article>
      </div>
      {creating && <NewAgentDialog settings={settings} onClose={close_new_agent} onCreate={stored_new} />}
      {tasking && (
        <CreateTaskDialog profile={profile} goals={goals} onClose={() => set_tasking(false)} onChoose={(goal_id) => {
          set_tasking(false);
          onCreateTask(profile.id, goal_id);
        }} />
      )}
    </section>
  );
}
