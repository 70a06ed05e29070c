import { memo } from "react";
import type { DataDisplay } from "../../trace";

// Tool input, output or a record's text: JSON re-indented and, within the
// colouring limits, coloured by token.
export const TraceData = memo(function TraceData({ shown }: { shown: DataDisplay }) {
  return (
    <pre className="trace-data" data-coloured={shown.tokens === undefined ? undefined : ""} tabIndex={0}>
      {shown.tokens === undefined
        ? shown.text
        : shown.tokens.map((token, index) => token.kind === "space"
          ? token.text
          : <span key={index} className={`json-${token.kind}`}>{token.text}</span>)}
    </pre>
  );
});
