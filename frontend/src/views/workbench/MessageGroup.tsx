import { memo, useCallback, useContext, useId, useMemo, useState, type ReactNode } from "react";
import type { TaskArtifact } from "../../artifacts";
import type { ChatGroup } from "../../runs/group_chat_messages";
import { agent_record } from "../../runtimes/adapters";
import type { ChatMessage, RunMember, TaskMember, TaskRun } from "../../state";
import { ArtifactChips } from "../artifacts/ArtifactChips";
import { LazyMarkdownMessage } from "../markdown/LazyMarkdownMessage";
import { RuntimeLogo } from "../runtimes/RuntimeLogo";
import { UserMessageBody } from "../attachments/UserMessageBody";
import { use_language } from "../../i18n/LanguageProvider";
import { grown_text_of } from "../../text/grown_text";
import { format_time } from "../../text/time";
import { LiveTaskContext } from "./live_task";
import { use_paced } from "./use_paced_text";
import { use_part_window, WindowedParts } from "./WindowedParts";
import { WORKBENCH_TEXTS as T } from "./workbench_texts";
import { Button } from "../ui";

interface Props {
  readonly group: ChatGroup;
  readonly run: TaskRun | undefined;
  readonly member: TaskMember | RunMember | undefined;
  readonly demo: boolean;
  readonly onViewRun: (run_id: string) => void;
  readonly onOpenLink?: (part: ChatMessage, target: string) => void;
  // The artifacts found in the group's parts, shown as chips under it.
  readonly artifacts?: readonly TaskArtifact[];
  readonly onOpenArtifact?: (artifact: TaskArtifact) => void;
}

const ReasoningPart = memo(function ReasoningPart({ part }: { part: ChatMessage }) {
  const { pick_text: pick } = use_language();
  const streaming = part.streaming === true;
  const [chosen, set_chosen] = useState<boolean | null>(null);
  return (
    <details
      className="message-reasoning"
      open={chosen ?? streaming}
      onToggle={(event) => {
        const open = event.currentTarget.open;
        if (open !== (chosen ?? streaming)) set_chosen(open);
      }}
    >
      <summary>
        {pick(T.reasoning)}
        {streaming && <span className="message-reasoning-live"> {pick(T.thinking)}</span>}
      </summary>
      <div className="message-reasoning-text">{part.text}</div>
    </details>
  );
});

interface ReplyProps {
  readonly part: ChatMessage;
  // The agent prints lines rather than Markdown.
  readonly lines: boolean;
  readonly onOpenLink?: (part: ChatMessage, target: string) => void;
}

const ReplyPart = memo(function ReplyPart({ part, lines, onOpenLink }: ReplyProps) {
  // One opener per part, so a part's rendered blocks stay memoised.
  const [open] = useState(() => (onOpenLink === undefined ? undefined : (target: string) => onOpenLink(part, target)));
  const streaming = part.streaming === true;
  // The live conversation takes a reply's growth at its own pace
  // (use_live_task_paced): pacing it here again would draw each growth a
  // second time, a render after the list's.
  const paced_by_list = useContext(LiveTaskContext);
  const paced = use_paced(part, streaming && !paced_by_list);
  const shown = paced_by_list ? part : paced;
  return (
    <LazyMarkdownMessage text={shown.text} streaming={streaming} onOpenLink={open} lineBreaks={lines} identity={part.id} textEnds={grown_text_of(shown)} />
  );
});

// A group's parts in runs of this many, each run drawn again only when one of
// its parts changed: a member that answered in thousands of parts adds one
// at the end, and the group's redraw visits the runs, not every part.
const PARTS_PER_RUN = 64;

interface PartRunProps {
  readonly parts: readonly ChatMessage[];
  readonly lines: boolean;
  readonly onOpenLink?: (part: ChatMessage, target: string) => void;
}

function same_part_run(a: PartRunProps, b: PartRunProps): boolean {
  return a.lines === b.lines && a.onOpenLink === b.onOpenLink && a.parts.length === b.parts.length
    && a.parts.every((part, index) => part === b.parts[index]);
}

const PartRun = memo(function PartRun({ parts, lines, onOpenLink }: PartRunProps) {
  return parts.map((part) => part.kind === "reasoning"
    ? <ReasoningPart key={part.id} part={part} />
    : <ReplyPart key={part.id} part={part} lines={lines} onOpenLink={onOpenLink} />);
}, same_part_run);

// A group of more parts than one run in a windowed list keeps only the parts
// in and near the list's view in the document: a member that answered in
// thousands of parts would otherwise have them all styled and laid out.
function GroupParts({ parts, lines, onOpenLink }: PartRunProps) {
  const list = use_part_window();
  const draw = useCallback((part: ChatMessage) => part.kind === "reasoning"
    ? <ReasoningPart part={part} />
    : <ReplyPart part={part} lines={lines} onOpenLink={onOpenLink} />, [lines, onOpenLink]);
  if (list !== null && parts.length > PARTS_PER_RUN) return <WindowedParts parts={parts} window={list} draw={draw} />;
  const runs = [];
  for (let first = 0; first < parts.length; first += PARTS_PER_RUN) {
    runs.push(<PartRun key={first} parts={parts.slice(first, first + PARTS_PER_RUN)} lines={lines} onOpenLink={onOpenLink} />);
  }
  return runs;
}

function run_footer(group: ChatGroup, member_status: string | undefined): BothKey {
  if (member_status !== "running") return null;
  const streaming = group.parts.find((part) => part.streaming === true);
  if (streaming === undefined) return "running";
  return streaming.kind === "reasoning" ? "thinking" : "responding";
}

type BothKey = "running" | "thinking" | "responding" | null;

// One group of the conversation: avatar, heading and the merged parts.
export const MessageGroup = memo(function MessageGroup({ group, run, member, demo, onViewRun, onOpenLink, artifacts, onOpenArtifact }: Props) {
  const { pick_text: pick, language } = use_language();
  const { message } = group;
  // Formatted once: a streaming group redraws on every event.
  const time = useMemo(() => format_time(message.createdAt, language), [message.createdAt, language]);
  let avatar: ReactNode;
  let heading: string;
  let body: ReactNode;
  if (message.role === "user") {
    avatar = <span className="message-avatar" data-role="user">{pick(T.you)}</span>;
    heading = pick(T.you);
    body = <UserMessageBody text={message.text} />;
  } else if (message.role === "system") {
    avatar = <span className="message-avatar" data-role="system" aria-hidden="true">ⓘ</span>;
    heading = pick(T.run_history);
    body = <div className="system-message-body">{message.text}</div>;
  } else {
    const runtime = member !== undefined && "runtime" in member ? member.runtime : undefined;
    avatar = <RuntimeLogo runtimeId={runtime?.id ?? member?.runtimeId} adapter={runtime?.adapter} label={member?.name} />;
    heading = member?.name ?? pick(T.agent);
    body = <GroupParts parts={group.parts} lines={agent_record(runtime?.adapter).prints_lines} onOpenLink={onOpenLink} />;
  }
  const status = run?.members.find((candidate) => candidate.id === message.memberId)?.status;
  const live = message.role === "assistant" ? run_footer(group, status) : null;
  // Every reply has its "View run": a screen reader hears whose with it.
  const heading_id = useId();
  return (
    <article className="message-group" data-role={message.role}>
      {avatar}
      <div className="message-main">
        <header className="message-heading" id={heading_id}>
          <strong>{heading}</strong>
          {message.role === "assistant" && member?.role && <span className="message-role">{member.role}</span>}
          {time !== "" && <time dateTime={message.createdAt}>{time}</time>}
        </header>
        {body}
        {message.role === "assistant" && artifacts !== undefined && onOpenArtifact !== undefined && (
          <ArtifactChips artifacts={artifacts} onOpen={onOpenArtifact} />
        )}
        {message.role === "assistant" && (
          <footer className="message-footer">
            {live !== null ? (
              <span className="message-live" role="status">
                <span className="spinner" aria-hidden="true" />
                {pick(T[live])}
              </span>
            ) : (
              <span>{pick(demo ? T.demo_content : T.runtime_output)}</span>
            )}
            {message.runId !== undefined && (
              <Button size="sm" aria-describedby={heading_id} onClick={() => onViewRun(message.runId!)}>{pick(T.view_run)}</Button>
            )}
          </footer>
        )}
      </div>
    </article>
  );
});
