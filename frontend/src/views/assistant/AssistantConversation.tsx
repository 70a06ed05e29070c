import { memo, useRef } from "react";
import { ASSISTANT_TEXTS, type ConversationEntry } from "../../assistant";
import { use_language } from "../../i18n/LanguageProvider";
import { LazyMarkdownMessage } from "../markdown/LazyMarkdownMessage";
import { Button } from "../ui";
import { use_pinned_scroll } from "../workbench/use_pinned_scroll";
import { ASSISTANT_VIEW_TEXTS as T } from "./assistant_texts";

const FROM = { you: T.you, app: T.app_request, assistant: T.goal_assistant } as const;

const Entry = memo(function Entry({ entry }: { entry: ConversationEntry }) {
  const { pick_text: pick } = use_language();
  return (
    <li className="assistant-message" data-from={entry.from}>
      <span className="assistant-message-from">{pick(FROM[entry.from])}</span>
      {entry.from === "assistant"
        ? <LazyMarkdownMessage text={entry.text} streaming={entry.streaming} />
        : <p className="assistant-message-text">{entry.request === undefined ? entry.text : pick(ASSISTANT_TEXTS[entry.request])}</p>}
    </li>
  );
});

// The conversation of the person and the goal assistant, following its end
// while the person is near it.
export function AssistantConversation({ entries, taskId }: { entries: readonly ConversationEntry[]; taskId: string }) {
  const { pick_text: pick } = use_language();
  const list = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLOListElement>(null);
  const { pinned, jump } = use_pinned_scroll(list, content, taskId);
  return (
    <div className="assistant-conversation-frame" data-empty={entries.length === 0 ? "" : undefined}>
      {/* A stop of Tab, so that the keyboard scrolls it: a long reply may hold no control to reach. */}
      <div className="assistant-conversation" ref={list} aria-label={pick(T.conversation)} role="log" tabIndex={0}>
        <ol ref={content}>
          {entries.map((entry) => <Entry key={entry.id} entry={entry} />)}
        </ol>
      </div>
      {!pinned && <Button size="sm" className="assistant-jump" onClick={jump}>{pick(T.jump_to_latest)}</Button>}
    </div>
  );
}
