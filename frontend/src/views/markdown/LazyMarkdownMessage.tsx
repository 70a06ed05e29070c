import { lazy, memo, Suspense, type ComponentProps, type ReactNode } from "react";
import { FIRST_SCREENFUL, text_prefix } from "../../markdown/render_bounds";
import "./markdown_pending.css";

// The Markdown pipeline (react-markdown with its parser and the GFM rules) is
// most of the page's script. It is a chunk of its own, fetched when the first
// reply needs it, so that the page's first frame never waits for it.
export const load_markdown_message = () => import("./MarkdownMessage");

const MarkdownMessage = lazy(() => load_markdown_message().then((module) => ({ default: module.MarkdownMessage })));

type Props = ComponentProps<typeof MarkdownMessage>;

// The same props. A text with a record of its pieces is the record's very
// text, so the record tells it: comparing a long text, even with itself, has
// the engine make it one string, kept as long as the reply.
function same_props(before: Props, after: Props): boolean {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)] as (keyof Props)[]);
  const by_record = before.textEnds !== undefined && before.textEnds === after.textEnds;
  return [...keys].every((key) => (key === "text" && by_record) || Object.is(before[key], after[key]));
}

// Until the renderer is in, the text shows as it came, in the message's place
// (its first screenful: a reply may be megabytes long).
// A streaming reply's group redraws on every event; its text only as paced.
export const LazyMarkdownMessage = memo(function LazyMarkdownMessage(props: Props): ReactNode {
  return (
    <Suspense fallback={<div className="markdown-message markdown-pending">{text_prefix(props.text, FIRST_SCREENFUL, props.textEnds)}</div>}>
      <MarkdownMessage {...props} />
    </Suspense>
  );
}, same_props);
