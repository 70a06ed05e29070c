import { lazy, Suspense } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import type { TracePanelProps } from "./TracePanel";
import { TRACE_TEXTS as T } from "./trace_texts";

// The run inspector is heavy: its code loads the first time it is shown.
const TracePanel = lazy(() => import("./TracePanel"));

export function LazyTracePanel(props: TracePanelProps) {
  const { pick_text: pick } = use_language();
  return (
    <Suspense fallback={<p className="trace-loading" role="status">{pick(T.loading)}</p>}>
      <TracePanel {...props} />
    </Suspense>
  );
}
