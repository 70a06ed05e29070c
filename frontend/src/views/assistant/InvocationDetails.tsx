import type { ReactNode } from "react";
import type { InvocationDetails as Details } from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import type { TokenUsage } from "../../runtimes/adapters";
import { format_month_day_time } from "../../text/time";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";

const USAGE_ROWS = [
  ["input", T.input], ["cachedInput", T.cached_input], ["output", T.output], ["reasoningOutput", T.reasoning_output], ["total", T.total],
] as const;

function Usage({ usage }: { usage: TokenUsage | undefined }) {
  const { pick_text: pick, language } = use_language();
  const count = (value: number | undefined) => (value === undefined ? pick(T.not_provided) : value.toLocaleString(language === "zh" ? "zh-CN" : "en-US"));
  return (
    <dl className="assistant-usage">
      {USAGE_ROWS.map(([key, label]) => (
        <div key={key}><dt>{pick(label)}</dt><dd>{count(usage?.[key])}</dd></div>
      ))}
    </dl>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return <div className="assistant-detail-row"><dt>{label}</dt><dd>{children}</dd></div>;
}

// What was asked of the model for the shown run, and what its runtime
// reported back.
export function InvocationDetails({ details }: { details: Details }) {
  const { pick_text: pick, language } = use_language();
  const yet = (value: string | undefined) => (value === undefined || value === "" ? pick(T.not_provided_yet) : value);
  const reported = (value: string | undefined) => (value === undefined || value === "" ? pick(T.not_provided) : value);
  const response = details.responseCharacters > 0
    ? `${details.responseCharacters}${pick(T.characters_received)}`
    : pick(details.running ? T.waiting_response : T.no_response);
  const goal = details.goal;
  return (
    <details className="assistant-invocation">
      <summary>{pick(T.invocation)}</summary>
      <dl className="assistant-details">
        <Row label={pick(T.run_id)}><code>{details.runId}</code></Row>
        <Row label={pick(T.started)}>{format_month_day_time(details.createdAt, language)}</Row>
        <Row label={pick(T.directory)}><code>{details.directory}</code></Row>
        <Row label={pick(T.requested_model)}>{details.requestedModel === "" ? pick(T.default_model) : details.requestedModel}</Row>
        <Row label={pick(T.confirmed_model)}>{reported(details.confirmedModel)}</Row>
        <Row label={pick(T.requested_provider)}>{reported(details.requestedProvider)}</Row>
        <Row label={pick(T.confirmed_provider)}>{reported(details.confirmedProvider)}</Row>
        <Row label={pick(T.reasoning)}>
          {[details.requestedReasoning, details.confirmedReasoning].filter((each) => each !== undefined).join(" → ") || pick(T.not_provided)}
        </Row>
        <Row label={pick(T.session_id)}><code>{yet(details.sessionId)}</code></Row>
        <Row label={pick(T.turn_id)}><code>{yet(details.turnId)}</code></Row>
        <Row label={pick(T.latest_usage)}><Usage usage={details.latestUsage} /></Row>
        <Row label={pick(T.conversation_usage)}><Usage usage={details.conversationUsage} /></Row>
        <Row label={pick(T.context_window)}>
          {details.contextWindow === undefined ? pick(T.not_provided) : details.contextWindow.toLocaleString(language === "zh" ? "zh-CN" : "en-US")}
        </Row>
        <Row label={pick(T.live_response)}><span className="assistant-live-count">{response}</span></Row>
        {goal !== undefined && (
          <Row label={pick(T.snapshot)}>
            <pre className="assistant-pre" tabIndex={0}>{JSON.stringify({
              title: goal.title, version: goal.version, expected: goal.expected, deadline: goal.deadline,
              criteria: goal.criteria.map((criterion) => criterion.text), context: goal.currentState,
            }, null, 2)}</pre>
          </Row>
        )}
        <Row label={pick(T.instructions)}><pre className="assistant-pre" tabIndex={0}>{details.instructions}</pre></Row>
      </dl>
    </details>
  );
}
