import { use_language } from "../../i18n/LanguageProvider";
import type { TraceEntry } from "../../trace";
import { format_time } from "../../text/time";
import { Button, CollapsedIcon, ExpandIcon } from "../ui";
import { CopyTextButton } from "./CopyTextButton";
import { TRACE_TEXTS as T } from "./trace_texts";

export const RAW_PAGE_SIZE = 50;

function RawRecord({ record }: { record: TraceEntry }) {
  const { pick_text: pick, language } = use_language();
  const first = record.sourceIds[0] ?? record.id;
  return (
    <li className="trace-raw-record">
      <div className="trace-raw-meta">
        <span className="trace-raw-type">{record.eventType ?? record.kind}</span>
        <CopyTextButton text={record.text} label={pick(T.copy_event)} />
        <time dateTime={record.timestamp}>{format_time(record.timestamp, language)}</time>
        <span>{`${pick(T.record)} ${first.slice(0, 12)}`}</span>
        {record.sourceIds.length > 1 && <span>{`${record.sourceIds.length}${pick(T.output_segments)}`}</span>}
      </div>
      <pre className="trace-data" tabIndex={0}>{record.text === "" ? pick(T.no_output) : record.text}</pre>
      {record.exitCode !== undefined && record.exitCode !== null && (
        <span className="trace-raw-exit">{`${pick(T.exit_code)} ${record.exitCode}`}</span>
      )}
    </li>
  );
}

interface Props {
  readonly records: readonly TraceEntry[];
  readonly callId?: string;
  readonly open: boolean;
  readonly page: number;
  readonly onOpenChange: (open: boolean) => void;
  readonly onPageChange: (page: number) => void;
}

// The records an item was made from, fifty to a page.
export function RawRecords({ records, callId, open, page, onOpenChange, onPageChange }: Props) {
  const { pick_text: pick } = use_language();
  const pages = Math.max(1, Math.ceil(records.length / RAW_PAGE_SIZE));
  const shown_page = Math.min(page, pages - 1);
  const first = shown_page * RAW_PAGE_SIZE;
  const last = Math.min(records.length, first + RAW_PAGE_SIZE);
  return (
    <section className="trace-raw">
      <Button variant="ghost" size="sm" className="trace-raw-toggle" aria-expanded={open} onClick={() => onOpenChange(!open)}>
        {open ? <ExpandIcon size={13} aria-hidden="true" /> : <CollapsedIcon size={13} aria-hidden="true" />}
        {`${pick(T.raw_records)} (${records.length})`}
      </Button>
      {open && (
        <>
          {callId !== undefined && <p className="trace-raw-call">{`${pick(T.call)} ${callId}`}</p>}
          {records.length > RAW_PAGE_SIZE && (
            <div className="trace-raw-pager">
              <Button size="sm" disabled={shown_page === 0} onClick={() => onPageChange(shown_page - 1)}>{pick(T.previous)}</Button>
              <span className="trace-raw-position">{`${first + 1}–${last} / ${records.length}`}</span>
              <Button size="sm" disabled={shown_page >= pages - 1} onClick={() => onPageChange(shown_page + 1)}>{pick(T.next)}</Button>
            </div>
          )}
          <ol className="trace-raw-list">
            {records.slice(first, last).map((record) => <RawRecord key={record.id} record={record} />)}
          </ol>
        </>
      )}
    </section>
  );
}
