import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { PendingPermissionRequest } from "../../runs/permission_requests";
import { Button, can_take_focus, move_focus } from "../ui";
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
  const card = useRef<HTMLLIElement>(null);
  // Where the focus goes once the answer settles, when the card held it.
  const landing = useRef<HTMLElement | null>(null);
  // The card stays until the agent reports the request resolved. While the
  // answer goes its buttons are disabled and the card itself holds the
  // focus; once taken, the person goes on at the next request, else at the
  // send box; refused, at the button pressed, beside the error.
  const answer = (option_id: string | null, pressed: HTMLElement) => {
    if (submitting || card.current === null) return;
    const held = holds_focus(card.current);
    if (held) {
      card.current.tabIndex = -1;
      card.current.focus({ preventScroll: true });
    }
    set_submitting(true);
    set_error("");
    onRespond(request, option_id).then(
      () => {
        if (held && card.current !== null) landing.current = next_landing(card.current);
        set_submitting(false);
      },
      (failure: unknown) => {
        if (held) landing.current = pressed;
        set_submitting(false);
        set_error(failure_message(failure));
      },
    );
  };
  useEffect(() => {
    const target = landing.current;
    if (submitting || target === null) return;
    landing.current = null;
    if (holds_focus(card.current)) move_focus(target);
    card.current?.removeAttribute("tabindex");
  }, [submitting]);
  // Resolved by the agent before its answer came back, the card goes while it
  // holds the focus: the person goes on as after the answer.
  useLayoutEffect(() => {
    const element = card.current;
    return () => {
      if (element !== null && element.hasAttribute("tabindex") && document.activeElement === element) move_focus(next_landing(element));
    };
  }, []);
  return (
    <li className="approval-card" ref={card}>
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
            onClick={(event) => answer(option.optionId, event.currentTarget)}
          >
            {option.name}
          </Button>
        ))}
        <Button size="sm" variant="ghost" className="approval-cancel" disabled={submitting} aria-describedby={described_by} onClick={(event) => answer(null, event.currentTarget)}>{pick(T.cancel_request)}</Button>
      </div>
      {submitting && <p className="approval-submitting">{pick(T.submitting)}</p>}
      {error !== "" && <p className="approval-error" role="alert">{error}</p>}
    </li>
  );
}

// Whether the focus is in the card, or lost to the page's body.
function holds_focus(card: HTMLElement | null): boolean {
  const focused = document.activeElement;
  return card !== null && (focused === null || focused === document.body || card.contains(focused));
}

// Where a person goes on after answering: the next request's first button
// (else an earlier one's), else the text box past the list.
function next_landing(card: HTMLElement): HTMLElement | null {
  const others = [...card.parentElement?.children ?? []].filter((each) => each !== card);
  const after = others.filter((each) => (card.compareDocumentPosition(each) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0);
  for (const other of [...after, ...others.filter((each) => !after.includes(each))]) {
    const button = [...other.querySelectorAll(".approval-options button")].find(can_take_focus);
    if (button !== undefined) return button;
  }
  return [...document.querySelectorAll("textarea")]
    .find((box) => (card.compareDocumentPosition(box) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0 && can_take_focus(box)) ?? null;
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
