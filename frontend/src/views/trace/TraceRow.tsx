import { memo, useMemo, type KeyboardEvent, type ReactNode } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { JsonValue } from "../../state";
import {
  call_seconds, display_data, format_duration, is_call_item, is_reasoning_item, is_reply_item, localize_phase,
  type TraceCategory, type TraceEntry, type TraceItem,
} from "../../trace";
import { format_time } from "../../text/time";
import {
  Badge, Button, CommandIcon, FileChangeIcon, OutputIcon, ReasoningIcon, ReplyIcon, ResultIcon, StartIcon, ToolIcon,
  TurnIcon, WarningIcon, WebPageIcon, type BadgeTone,
} from "../ui";
import { CopyTextButton } from "./CopyTextButton";
import { RawRecords } from "./RawRecords";
import { TraceData } from "./TraceData";
import { CALL_PHASES, STREAM_PHASES, TRACE_TEXTS as T } from "./trace_texts";

// What the panel keeps of each item while the task and run stay.
export interface ItemView {
  readonly open: boolean;
  readonly rawOpen: boolean;
  readonly rawPage: number;
}

export const CLOSED_VIEW: ItemView = { open: false, rawOpen: false, rawPage: 0 };

const ICONS: Record<TraceCategory, typeof ToolIcon> = {
  runtime: StartIcon, session: TurnIcon, turn: TurnIcon, message: ReplyIcon, reasoning: ReasoningIcon,
  "web-search": WebPageIcon, command: CommandIcon, "file-change": FileChangeIcon, tool: ToolIcon, result: ResultIcon,
  diagnostic: WarningIcon, output: OutputIcon, unknown: OutputIcon,
};

const TONES: Record<string, BadgeTone> = { success: "success", error: "danger", neutral: "neutral" };

// The item's badge text before localisation, and whether it still runs.
function item_phase(item: TraceItem): { phase: string | undefined; running: boolean } {
  if (is_call_item(item)) return { phase: CALL_PHASES[item.call.status], running: item.call.status === "running" };
  if (is_reply_item(item)) return { phase: STREAM_PHASES[item.message.status], running: item.message.status === "running" };
  if (is_reasoning_item(item)) return { phase: STREAM_PHASES[item.reasoning.status], running: item.reasoning.status === "running" };
  return { phase: item.phase, running: false };
}

// Read for every item of a long run at each look: makes no object.
export function item_is_running(item: TraceItem): boolean {
  if (is_call_item(item)) return item.call.status === "running";
  if (is_reply_item(item)) return item.message.status === "running";
  if (is_reasoning_item(item)) return item.reasoning.status === "running";
  return false;
}

// "Copy Input": a button's verb and the section it copies.
function joined(verb: string, name: string, language: string): string {
  return language === "zh" ? verb + name : `${verb} ${name}`;
}

function DataSection({ name, value, note, waiting }: { name: string; value: JsonValue | undefined; note: string; waiting: boolean }) {
  const { pick_text: pick, language } = use_language();
  const unreadable = pick(T.unreadable);
  const shown = useMemo(() => (value === undefined ? undefined : display_data(value, unreadable)), [value, unreadable]);
  return (
    <section className="trace-section">
      <header className="trace-section-heading">
        <h4>{name}</h4>
        {shown !== undefined && <CopyTextButton text={shown.text} label={joined(pick(T.copy), name, language)} />}
      </header>
      {shown !== undefined && <TraceData shown={shown} />}
      {note !== "" && (
        <p className="trace-note">
          {waiting && <span className="spinner" aria-hidden="true" />}
          {note}
        </p>
      )}
    </section>
  );
}

function StreamSection({ name, text, records, tokens }: { name: string; text: string; records: number; tokens?: number }) {
  const { pick_text: pick, language } = use_language();
  return (
    <section className="trace-section">
      <header className="trace-section-heading">
        <h4>{name}</h4>
        <span className="trace-section-meta">
          {`${records}${pick(T.raw_records_count)}`}
          {tokens !== undefined && ` · ${tokens}${pick(T.tokens)}`}
        </span>
        <CopyTextButton text={text} label={joined(pick(T.copy_full), name, language)} />
      </header>
      <pre className="trace-data trace-stream-text" tabIndex={0}>{text}</pre>
    </section>
  );
}

interface Props {
  readonly item: TraceItem;
  readonly member: string;
  readonly view: ItemView;
  // Now, for a running call's duration.
  readonly now: number;
  readonly onViewChange: (id: string, view: ItemView) => void;
  // The row's place in the list, for the keys that move between rows.
  readonly index: number;
  readonly onHeadingKey: (index: number, event: KeyboardEvent<HTMLButtonElement>) => void;
  readonly onHeadingFocus: (index: number) => void;
}

// One record of the run: its heading, and opened, what it holds.
export const TraceRow = memo(function TraceRow({ item, member, view, now, index, onViewChange, onHeadingKey, onHeadingFocus }: Props) {
  const { pick_text: pick, language } = use_language();
  const { phase, running } = item_phase(item);
  const Icon = ICONS[item.category];
  const call = is_call_item(item) ? item.call : undefined;
  const seconds = call === undefined ? undefined : call_seconds(call.startedAt, call.endedAt, running, now);
  const start = call?.startedAt ?? item.timestamp;
  const time = call?.startedAt !== undefined && call.endedAt !== undefined
    ? `${format_time(call.startedAt, language)} → ${format_time(call.endedAt, language)}`
    : format_time(start, language);
  const change = (next: Partial<ItemView>) => onViewChange(item.id, { ...view, ...next });
  let body: ReactNode = null;
  if (view.open) {
    const raw = (records: readonly TraceEntry[], call_id?: string) => (
      <RawRecords
        records={records}
        callId={call_id}
        open={view.rawOpen}
        page={view.rawPage}
        onOpenChange={(raw_open) => change({ rawOpen: raw_open })}
        onPageChange={(raw_page) => change({ rawPage: raw_page })}
      />
    );
    if (call !== undefined) {
      body = (
        <>
          <DataSection name={pick(T.input)} value={call.input} note={call.inputNote ?? (call.input === undefined ? pick(T.no_input) : "")} waiting={false} />
          <DataSection
            name={pick(T.output)}
            value={call.output}
            note={call.outputNote ?? (call.output !== undefined ? "" : running ? pick(T.waiting_output) : pick(T.no_output_record))}
            waiting={running && call.output === undefined && call.outputNote === undefined}
          />
          {raw(call.records, call.id)}
        </>
      );
    } else if (is_reply_item(item)) {
      body = (
        <>
          <StreamSection name={pick(T.reply_content)} text={item.message.text} records={item.message.records.length} />
          {raw(item.message.records)}
        </>
      );
    } else if (is_reasoning_item(item)) {
      body = (
        <>
          <StreamSection
            name={pick(T.reasoning_content)}
            text={item.reasoning.text}
            records={item.reasoning.records.length}
            tokens={item.reasoning.estimatedTokens}
          />
          {raw(item.reasoning.records)}
        </>
      );
    } else {
      body = raw([item]);
    }
  }
  return (
    <article className="trace-row" data-severity={item.severity} data-open={view.open ? "" : undefined}>
      <Button
        variant="ghost"
        className="trace-row-heading"
        aria-expanded={view.open}
        onClick={() => change({ open: !view.open })}
        onKeyDown={(event) => onHeadingKey(index, event)}
        onFocus={() => onHeadingFocus(index)}
      >
        <span className="trace-row-line">
          <Icon size={14} aria-hidden="true" className="trace-row-icon" />
          <span className="trace-row-title">{item.title}</span>
          {phase !== undefined && (
            <Badge tone={running ? "accent" : TONES[item.severity]} className="trace-row-phase">
              {running && <span className="spinner" aria-hidden="true" />}
              {localize_phase(phase, language)}
            </Badge>
          )}
          {seconds !== undefined && <span className="trace-row-duration">{format_duration(seconds)}</span>}
        </span>
        <span className="trace-row-meta">
          <span className="trace-row-member">{member}</span>
          <time dateTime={start}>{time}</time>
        </span>
        {item.summary !== undefined && <span className="trace-row-summary">{item.summary}</span>}
      </Button>
      {view.open && <div className="trace-row-body">{body}</div>}
    </article>
  );
});
