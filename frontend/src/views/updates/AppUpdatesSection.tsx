import { useEffect, useRef, useState, type MouseEvent } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import { open_web_link } from "../../shell/commands";
import { LazyMarkdownMessage } from "../markdown/LazyMarkdownMessage";
import { Button, focus_next_step } from "../ui";
import { use_app_update_view } from "./AppUpdateProvider";
import { can_check } from "./use_app_update";
import { blocking_note, use_update_blockers, type BlockingNote, type UpdateBlockers } from "./update_blockers";
import { blocking_note_text, download_progress, PHASE_TEXTS, UPDATE_TEXTS as T } from "./update_texts";
import "./updates.css";

const APPLYING = new Set(["downloaded", "installing", "installed", "restarting"]);

// The settings page's "App updates" section, following what blocks an install.
export function AppUpdatesSection() {
  return <AppUpdatesPanel blockers={use_update_blockers()} />;
}

export function AppUpdatesPanel({ blockers }: { readonly blockers: UpdateBlockers }) {
  const view = use_app_update_view();
  const { pick_text: pick, language, failure_message } = use_language();
  const [release_error, set_release_error] = useState<string | null>(null);
  const actions = useRef<HTMLDivElement>(null);
  const handing_on = useRef(() => undefined as void);
  useEffect(() => () => handing_on.current(), []);
  if (view === null || !view.update.desktop) {
    return (
      <section className="settings-section app-updates" data-category="updates" aria-labelledby="app-updates-heading">
        <h2 id="app-updates-heading">{pick(T.heading)}</h2>
        <p className="app-updates-preview">{pick(T.preview)}</p>
      </section>
    );
  }
  const { update } = view;
  const { phase, info, error } = update;
  // An operation runs while the phase says so.
  const running = phase === "checking" || phase === "downloading" || phase === "installing" || phase === "restarting";
  const checkable = can_check(phase) && !running;
  const note: BlockingNote = blocking_note(blockers);
  const blocked = note !== "manual";
  const when = update.checkedAt === undefined ? null
    : new Date(update.checkedAt).toLocaleString(language === "zh" ? "zh-CN" : "en-US");
  // A step pressed where the focus was hands the focus on to the step after it
  // ("Download update" to "Install update"), or to its retry, once shown.
  const step = (operation: () => Promise<void>) => (event: MouseEvent<HTMLButtonElement>) => {
    if (running || actions.current === null) return;
    const place = actions.current;
    handing_on.current();
    handing_on.current = focus_next_step(event.currentTarget, place, () => place.querySelector<HTMLElement>(".app-updates-step"));
    void operation();
  };
  const open_release = () => {
    if (info.releaseUrl === undefined) return;
    set_release_error(null);
    open_web_link(info.releaseUrl).catch((failure: unknown) => set_release_error(failure_message(failure)));
  };
  return (
    <section className="settings-section app-updates" data-category="updates" data-phase={phase} aria-labelledby="app-updates-heading">
      <header className="settings-section-header">
        <h2 id="app-updates-heading">{pick(T.heading)}</h2>
        {/* Unavailable meanwhile but still focusable: disabled during its own check, it lost the focus of the
            person who pressed it, who then heard the check's outcome from somewhere else in the page. */}
        <Button className="app-updates-check" aria-disabled={!checkable} onClick={() => { if (checkable) void update.check(); }}>
          {pick(T.check)}
        </Button>
      </header>
      <dl className="app-updates-facts">
        <div><dt>{pick(T.current_version)}</dt><dd className="app-updates-current">{info.currentVersion}</dd></div>
        <div><dt>{pick(T.available_version)}</dt><dd className="app-updates-available">{info.version ?? "—"}</dd></div>
        <div><dt>{pick(T.checks)}</dt><dd>{pick(T.checks_schedule)}</dd></div>
        {when !== null && <div><dt>{pick(T.last_check)}</dt><dd className="app-updates-checked">{when}</dd></div>}
      </dl>
      <div className="app-updates-status" role="status">
        <p className="app-updates-phase" data-error={error !== undefined ? "true" : undefined}>
          {error !== undefined ? pick(T.failed) : pick(PHASE_TEXTS[phase])}
        </p>
        {error !== undefined && <p className="app-updates-error">{error.message}</p>}
      </div>
      {phase === "downloading" && (
        <div className="app-updates-progress">
          {update.totalBytes !== undefined && (
            <progress aria-label={pick(T.progress)} max={1} value={update.totalBytes > 0 ? Math.min(1, update.downloadedBytes / update.totalBytes) : 0} />
          )}
          <span className="app-updates-amount">{download_progress(update.downloadedBytes, update.totalBytes, pick(T.unknown_total))}</span>
        </div>
      )}
      {/* Installing and restarting leave their button focusable, only refusing presses, as the check does:
          disabled, it lost the focus of the person who pressed it until the next step came. */}
      <div className="app-updates-actions" ref={actions}>
        {phase === "available" && (
          <Button variant="primary" className="app-updates-step" onClick={step(update.download)}>
            {pick(error?.stage === "download" ? T.retry_download : T.download)}
          </Button>
        )}
        {(phase === "downloaded" || phase === "installing") && (
          <Button variant="primary" className="app-updates-step app-updates-install" disabled={blocked && !running} aria-disabled={running}
            onClick={step(update.install)}>
            {pick(error?.stage === "install" ? T.retry_install : T.install)}
          </Button>
        )}
        {(phase === "installed" || phase === "restarting") && (
          <Button variant="primary" className="app-updates-step app-updates-restart" disabled={blocked && !running} aria-disabled={running}
            onClick={step(update.restart)}>
            {pick(error?.stage === "restart" ? T.retry_restart : T.restart)}
          </Button>
        )}
        {info.releaseUrl !== undefined && <Button variant="ghost" onClick={open_release}>{pick(T.release)}</Button>}
      </div>
      {release_error !== null && <p className="app-updates-error" role="alert">{pick(T.release_failed) + release_error}</p>}
      {APPLYING.has(phase) && <p className="app-updates-note" data-note={note}>{pick(blocking_note_text(note, blockers.running_members))}</p>}
      {info.notes !== undefined && info.notes !== "" && (
        <div className="app-updates-notes">
          <h3>{pick(T.notes)}</h3>
          <LazyMarkdownMessage text={info.notes} />
        </div>
      )}
    </section>
  );
}
