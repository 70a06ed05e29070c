import { useId, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { PendingPermissionRequest } from "../../runs/permission_requests";
import { Button } from "../ui";
import { RUN_VIEW_TEXTS as T } from "./run_texts";

interface CardProps {
  readonly request: PendingPermissionRequest;
  readonly onRespond: (request: PendingPermissionRequest, option_id: string | null) => Promise<void>;
}

function ApprovalCard({ request, onRespond }: CardProps) {
  const { pick_text: pick, failure_message } = use_language();
  const [submitting, set_submitting] = useState(false);
  const [error, set_error] = useState("");
  // Its buttons read alike on every card: each is described by whose request
  // and what it asks, for a screen reader that reaches it by Tab.
  const id = useId();
  const described_by = `${id}-member ${id}-title`;
  // The card stays until the agent reports the request resolved.
  const answer = (option_id: string | null) => {
    if (submitting) return;
    set_submitting(true);
    set_error("");
    onRespond(request, option_id).then(
      () => set_submitting(false),
      (failure: unknown) => {
        set_submitting(false);
        set_error(failure_message(failure));
      },
    );
  };
  return (
    <li className="approval-card">
      <p id={`${id}-member`} className="approval-member">{[request.memberName, request.memberRole, pick(T.awaiting_approval)].filter((part) => part !== undefined).join(" · ")}</p>
      <p id={`${id}-title`} className="approval-title">{request.title}</p>
      {request.reason !== undefined && <p className="approval-reason">{request.reason}</p>}
      {request.detail !== undefined && (request.reason === undefined ? <pre className="approval-detail">{request.detail}</pre> : (
        // The agent said why: its raw request is there for whoever wants it.
        <details className="approval-raw">
          <summary>{pick(T.raw_request)}</summary>
          <pre className="approval-detail">{request.detail}</pre>
        </details>
      ))}
      <div className="approval-options">
        {request.options.map((option) => (
          <Button
            key={option.optionId}
            size="sm"
            variant={option.kind.startsWith("reject") ? "secondary" : "primary"}
            className={option.kind.startsWith("reject") ? "outlined" : "primary"}
            disabled={submitting}
            aria-describedby={described_by}
            onClick={() => answer(option.optionId)}
          >
            {option.name}
          </Button>
        ))}
        <Button size="sm" variant="ghost" className="approval-cancel" disabled={submitting} aria-describedby={described_by} onClick={() => answer(null)}>{pick(T.cancel_request)}</Button>
      </div>
      {submitting && <p className="approval-submitting">{pick(T.submitting)}</p>}
      {error !== "" && <p className="approval-error" role="alert">{error}</p>}
    </li>
  );
}

const key_of = (request: PendingPermissionRequest) => `${request.runId}:${request.memberId}:${request.id}`;

// Above the send box: one card per request a running agent waits on. A
// request that arrives is told to a screen reader (whose it is and what it
// asks) through a status kept in place, wherever the person's focus is: an
// agent waiting on an answer nobody hears of waits forever.
export function ApprovalList({ requests, onRespond }: { requests: readonly PendingPermissionRequest[]; onRespond: CardProps["onRespond"] }) {
  const { pick_text: pick } = use_language();
  const known = useRef(new Set<string>());
  const [told, set_told] = useState("");
  const arrived = requests.filter((request) => !known.current.has(key_of(request)));
  if (arrived.length > 0 || known.current.size !== requests.length) {
    known.current = new Set(requests.map(key_of));
    if (arrived.length > 0) {
      set_told(arrived.map((request) => [request.memberName, request.memberRole, pick(T.awaiting_approval)]
        .filter((part) => part !== undefined).join(" · ") + ": " + request.title).join("\n"));
    }
  }
  return (
    <>
      <p className="ui-visually-hidden" role="status">{told}</p>
      {requests.length > 0 && (
        <section className="approval-list" aria-label={pick(T.approvals)}>
          <ol>
            {requests.map((request) => <ApprovalCard key={key_of(request)} request={request} onRespond={onRespond} />)}
          </ol>
        </section>
      )}
    </>
  );
}
