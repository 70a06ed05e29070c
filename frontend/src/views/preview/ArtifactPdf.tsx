import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { RenderingCancelledException, type PDFDocumentProxy, type PDFPageProxy, type RenderTask } from "pdfjs-dist/legacy/build/pdf.mjs";
import { failure_message } from "../../i18n/language";
import { use_language } from "../../i18n/LanguageProvider";
import { read_pdf_range } from "../../shell/commands";
import { ArrowLeftIcon, ArrowRightIcon, Button, IconButton, RetryIcon, TextInput, use_element_width } from "../ui";
import { open_pdf, type OpenedPdf } from "./pdf_document";
import { canvas_size, fit_scale, output_scale, zoom_step } from "./pdf_layout";
import { PDF_TEXTS as T } from "./preview_texts";

export interface ArtifactPdfProps {
  readonly directory: string;
  readonly path: string;
  readonly bytes: number;
  readonly allowLarge: boolean;
  // A new read of the file opens a new document.
  readonly revision: number;
}

const fill = (text: string, values: Record<string, number>) => text.replace(/\{(\w+)\}/g, (_all, name: string) => String(values[name]));

// The document of the file, opened anew for each read or "Reload".
function use_pdf_document({ directory, path, bytes, allowLarge, revision }: ArtifactPdfProps) {
  const [attempt, set_attempt] = useState(0);
  const [state, set_state] = useState<{ doc: PDFDocumentProxy | null; error: unknown }>({ doc: null, error: null });
  useEffect(() => {
    set_state({ doc: null, error: null });
    let live = true;
    let opened: OpenedPdf | null = null;
    const fail = (error: unknown) => {
      if (!live) return;
      live = false;
      opened?.close();
      set_state({ doc: null, error });
    };
    const read = (offset: number, length: number) => read_pdf_range(directory, path, offset, length, allowLarge);
    open_pdf(bytes, read, fail).then((pdf) => {
      opened = pdf;
      if (!live) {
        pdf.close();
        return;
      }
      return pdf.task.promise.then((doc) => {
        if (live) set_state({ doc, error: null });
      });
    }).catch(fail);
    return () => {
      live = false;
      opened?.close();
    };
  }, [directory, path, bytes, allowLarge, revision, attempt]);
  return { ...state, reload: () => set_attempt((count) => count + 1) };
}

// The page field: committed on Enter or when it loses the focus, restored by Escape.
function PageField({ page, count, onPage }: { page: number; count: number; onPage: (page: number) => void }) {
  const { pick_text: pick } = use_language();
  const [text, set_text] = useState<string | null>(null);
  const commit = () => {
    if (text === null) return;
    set_text(null);
    if (/^\s*\d+\s*$/.test(text) && Number(text) > 0) onPage(Math.min(count, Math.max(1, Number(text))));
  };
  const on_key = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") commit();
    if (event.key === "Escape") set_text(null);
  };
  return (
    <TextInput
      className="pdf-page-field"
      inputMode="numeric"
      aria-label={pick(T.page_number)}
      title={pick(T.page_hint)}
      value={text ?? String(page)}
      onChange={(event) => set_text(event.target.value)}
      onKeyDown={on_key}
      onBlur={commit}
    />
  );
}

// The page's text pieces joined by spaces. Read from the renderer's stream
// piece by piece: this web view cannot iterate a stream with `for await`.
async function read_page_text(page: PDFPageProxy): Promise<string> {
  const reader = page.streamTextContent().getReader() as ReadableStreamDefaultReader<{ items: readonly object[] }>;
  const pieces: string[] = [];
  for (let read = await reader.read(); !read.done; read = await reader.read()) {
    for (const item of read.value.items) if ("str" in item && typeof item.str === "string") pieces.push(item.str);
  }
  return pieces.join(" ");
}

interface PageProps {
  readonly doc: PDFDocumentProxy;
  readonly onFailure: (error: unknown) => void;
}

function PdfPages({ doc, onFailure }: PageProps) {
  const { pick_text: pick } = use_language();
  const count = doc.numPages;
  const [page, set_page] = useState(1);
  // null while fitting the view's width.
  const [zoom, set_zoom] = useState<number | null>(null);
  const [shown, set_shown] = useState<{ proxy: PDFPageProxy; number: number } | null>(null);
  const [rendering, set_rendering] = useState(true);
  const [page_text, set_page_text] = useState("");
  const area = useRef<HTMLDivElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const width = use_element_width(area);
  useEffect(() => {
    let live = true;
    doc.getPage(page).then((proxy) => {
      if (live) set_shown({ proxy, number: page });
    }, (error: unknown) => live && onFailure(error));
    return () => {
      live = false;
    };
  }, [doc, page, onFailure]);
  const base_width = shown === null ? null : shown.proxy.getViewport({ scale: 1 }).width;
  const fit = base_width === null ? null : fit_scale(width, base_width);
  const scale = zoom ?? fit;
  useEffect(() => {
    if (shown === null || scale === null) return;
    let live = true;
    let task: RenderTask | null = null;
    set_rendering(true);
    const viewport = shown.proxy.getViewport({ scale });
    const output = output_scale(window.devicePixelRatio, viewport.width, viewport.height);
    const size = canvas_size(viewport.width, viewport.height, output);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.style.width = `${viewport.width}px`;
    canvas.style.height = `${viewport.height}px`;
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", fill(pick(T.page_label), { page: shown.number }));
    task = shown.proxy.render({
      canvas, viewport, transform: [size.width / viewport.width, 0, 0, size.height / viewport.height, 0, 0],
    });
    task.promise.then(async () => {
      if (!live) return;
      host.current?.replaceChildren(canvas);
      set_rendering(false);
      const text = await read_page_text(shown.proxy);
      if (live) set_page_text(text);
    }).catch((error: unknown) => {
      // A rendering replaced by another is cancelled on purpose.
      if (live && !(error instanceof RenderingCancelledException)) onFailure(error);
    });
    return () => {
      live = false;
      task?.cancel();
    };
  }, [shown, scale, pick, onFailure]);
  useLayoutEffect(() => {
    area.current?.scrollTo?.(0, 0);
  }, [page]);
  const go = (next: number) => set_page(Math.min(count, Math.max(1, next)));
  const on_key = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "PageDown") go(page + 1);
    else if (event.key === "PageUp") go(page - 1);
    else return;
    event.preventDefault();
  };
  const step = (direction: 1 | -1) => {
    if (fit !== null) set_zoom(zoom_step(zoom ?? fit, fit, direction));
  };
  return (
    <div className="pdf-view">
      <div className="pdf-toolbar">
        <IconButton size="sm" label={pick(T.previous)} icon={<ArrowLeftIcon size={14} aria-hidden="true" />} disabled={page <= 1} onClick={() => go(page - 1)} />
        <PageField page={page} count={count} onPage={go} />
        <span className="pdf-count">{`/ ${count}`}</span>
        <IconButton size="sm" label={pick(T.next)} icon={<ArrowRightIcon size={14} aria-hidden="true" />} disabled={page >= count} onClick={() => go(page + 1)} />
        {/* The zoom controls stay together, on a line of their own in a narrow inspector. */}
        <span className="pdf-zoom-group">
          <Button size="sm" variant="ghost" aria-label={pick(T.zoom_out)} title={pick(T.zoom_out)} disabled={fit === null} onClick={() => step(-1)}>−</Button>
          <span className="pdf-zoom">{zoom === null ? pick(T.fit) : `${Math.round(zoom * 100)}%`}</span>
          <Button size="sm" variant="ghost" aria-label={pick(T.zoom_in)} title={pick(T.zoom_in)} disabled={fit === null} onClick={() => step(1)}>+</Button>
          <Button size="sm" variant="ghost" disabled={zoom === null} onClick={() => set_zoom(null)}>{pick(T.fit_width)}</Button>
        </span>
      </div>
      {/* The page area takes PageUp and PageDown. */}
      <div ref={area} className="pdf-area" tabIndex={0} role="region" aria-label={pick(T.pages)} onKeyDown={on_key}>
        {rendering && <p className="preview-quiet pdf-status">{pick(T.rendering) + page + pick(T.rendering_after)}</p>}
        <div ref={host} className="pdf-page" data-page={shown?.number} data-rendering={rendering || undefined} />
        <p className="ui-visually-hidden">{page_text}</p>
      </div>
      <p className="ui-visually-hidden" role="status">{fill(pick(T.page_of), { page, count })}</p>
    </div>
  );
}

// A PDF file, read in ranges and drawn a page at a time.
export function ArtifactPdf(props: ArtifactPdfProps) {
  const { language, pick_text: pick } = use_language();
  const { doc, error, reload } = use_pdf_document(props);
  const [page_error, set_page_error] = useState<{ doc: PDFDocumentProxy | null; error: unknown } | null>(null);
  const on_page_failure = useCallback((failed: unknown) => set_page_error({ doc, error: failed }), [doc]);
  const failure = error ?? (page_error !== null && page_error.doc === doc ? page_error.error : null);
  if (failure !== null) {
    return (
      <div className="preview-notice" role="alert">
        <p>{pick(T.failed) + failure_message(failure, language)}</p>
        <Button size="sm" onClick={() => {
          set_page_error(null);
          reload();
        }}>
          <RetryIcon size={14} aria-hidden="true" />
          {pick(T.reload)}
        </Button>
      </div>
    );
  }
  if (doc === null) return <p className="preview-quiet" role="status">{pick(T.loading)}</p>;
  return <PdfPages key={props.revision} doc={doc} onFailure={on_page_failure} />;
}
