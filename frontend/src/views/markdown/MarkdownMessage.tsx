import { memo, useDeferredValue, useId, useMemo, useRef, type ReactNode } from "react";
import Markdown, { type Components, type Options } from "react-markdown";
import remarkGfm from "remark-gfm";
import {
  message_url_transform, remark_alerts, remark_line_breaks, remark_local_paths, split_at_line_ends, split_markdown_blocks,
  type MarkdownBlocks,
} from "../../markdown";
import { useLanguage } from "../../i18n/LanguageProvider";
import { CodeBlock } from "./CodeBlock";
import { MessageContext, type MessageContextValue } from "./message_context";
import { MessageImage, MessageLink } from "./MessageLink";
import "./markdown.css";
import "./markdown_pending.css";

const remark_plugins: Options["remarkPlugins"] = [remarkGfm, remark_local_paths, remark_alerts];
// After the alerts, which read their marker's place in the source.
const line_plugins: Options["remarkPlugins"] = [...remark_plugins, remark_line_breaks];

const components: Components = {
  a: ({ href, title, children }) => <MessageLink href={href} title={title}>{children}</MessageLink>,
  img: ({ src, alt, title }) => <MessageImage src={typeof src === "string" ? src : undefined} alt={alt} title={title} />,
  pre: ({ node, children }) => <CodeBlock node={node}>{children}</CodeBlock>,
  table: ({ children }) => (
    <div className="markdown-table-scroll">
      <table>{children}</table>
    </div>
  ),
};

const footnote_label = { zh: "脚注", en: "Footnotes" };

// While a reply streams, its last block is parsed again on every render. A
// block longer than this (a long run of plain output, a long code fence)
// shows as it came until it is finished or the reply ends, so that a stream
// never costs a whole parse of a growing block; shorter ones render as
// Markdown at once.
export const OPEN_BLOCK_PARSE_LIMIT = 2000;

interface BlockProps {
  readonly source: string;
  readonly rehype_options: Options["remarkRehypeOptions"];
  readonly plugins: Options["remarkPlugins"];
}

// One block of the text; unchanged blocks of a growing reply are not parsed again.
const MarkdownBlock = memo(function MarkdownBlock({ source, rehype_options, plugins }: BlockProps) {
  return (
    <Markdown
      remarkPlugins={plugins}
      remarkRehypeOptions={rehype_options}
      urlTransform={message_url_transform}
      components={components}
    >
      {source}
    </Markdown>
  );
});

// A long open block as it came, one element per piece of lines: as it grows
// only its last piece is written and laid out again, not the whole block.
function PendingBlock({ text }: { text: string }) {
  return (
    <div className="markdown-pending">
      {split_at_line_ends(text).map((piece, index) => <div key={index}>{piece}</div>)}
    </div>
  );
}

interface Props {
  readonly text: string;
  // The text is still growing.
  readonly streaming?: boolean;
  // Opens local file links (and web links) as artifacts; without it only web
  // links and anchors are clickable.
  readonly onOpenLink?: (target: string) => void;
  // The text was printed as lines, each of which stays a line.
  readonly lineBreaks?: boolean;
}

// Renders a reply, a previewed document or release notes as Markdown. Raw
// HTML shows as text, images are never fetched, links never navigate.
export function MarkdownMessage({ text, streaming = false, onOpenLink, lineBreaks = false }: Props): ReactNode {
  const { pick_text: pick } = useLanguage();
  const shown = useDeferredValue(text);
  const container = useRef<HTMLDivElement>(null);
  const instance = useId().replace(/[^A-Za-z0-9]/g, "");
  const label = pick(footnote_label);
  const rehype_options = useMemo(
    () => ({ clobberPrefix: `message-${instance}-`, footnoteLabel: label }),
    [instance, label],
  );
  const previous = useRef<MarkdownBlocks | null>(null);
  const split = useMemo(() => split_markdown_blocks(shown, previous.current), [shown]);
  previous.current = split;
  const context = useMemo<MessageContextValue>(() => ({ onOpenLink, container }), [onOpenLink]);
  let offset = 0;
  const last = split.blocks.length - 1;
  return (
    <MessageContext.Provider value={context}>
      <div className="markdown-message" ref={container}>
        {split.blocks.map((block, index) => {
          const key = offset;
          offset += block.length;
          if (streaming && index === last && block.length > OPEN_BLOCK_PARSE_LIMIT) {
            return <PendingBlock key={key} text={block} />;
          }
          return <MarkdownBlock key={key} source={block} rehype_options={rehype_options} plugins={lineBreaks ? line_plugins : remark_plugins} />;
        })}
      </div>
    </MessageContext.Provider>
  );
}
