// Opening a PDF with the renderer: its bytes through the range reader, its
// worker and data files (character maps, standard fonts, image decoders)
// from the page's own assets. Part of the PDF view's chunk only.
import { getDocument, GlobalWorkerOptions, PDFDataRangeTransport, type PDFDocumentLoadingTask } from "pdfjs-dist/legacy/build/pdf.mjs";
import worker_url from "./pdf_worker.ts?worker&url";
import { Refusal } from "../../text/both_texts";
import { FIRST_PDF_READ, PdfRangeReader, read_first_bytes, type RangeRead } from "./pdf_ranges";
import { PDF_TEXTS as T } from "./preview_texts";

GlobalWorkerOptions.workerSrc = worker_url;

type Files = Record<string, string>;
const by_name = (files: Files) => new Map(Object.entries(files).map(([path, url]) => [path.slice(path.lastIndexOf("/") + 1), url]));
const RESOURCES: Readonly<Record<string, ReadonlyMap<string, string>>> = {
  cMapUrl: by_name(import.meta.glob<string>("/node_modules/pdfjs-dist/cmaps/*.bcmap", { query: "?url&no-inline", import: "default", eager: true })),
  standardFontDataUrl: by_name(import.meta.glob<string>(
    "/node_modules/pdfjs-dist/standard_fonts/*.{pfb,ttf}", { query: "?url&no-inline", import: "default", eager: true },
  )),
  wasmUrl: by_name(import.meta.glob<string>("/node_modules/pdfjs-dist/wasm/*.wasm", { query: "?url&no-inline", import: "default", eager: true })),
};

// The renderer asks this for its data files by kind and file name.
class BundledResources {
  async fetch({ kind, filename }: { kind: string; filename: string }): Promise<Uint8Array> {
    const url = RESOURCES[kind]?.get(filename);
    if (url === undefined) throw new Refusal({ zh: T.missing_resource.zh + filename, en: T.missing_resource.en + filename });
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(String(response.status));
      return new Uint8Array(await response.arrayBuffer());
    } catch {
      throw new Refusal({ zh: T.resource_failed.zh + filename, en: T.resource_failed.en + filename });
    }
  }
}

export interface OpenedPdf {
  readonly task: PDFDocumentLoadingTask;
  // Stops reading and the renderer's loading.
  readonly close: () => void;
}

// Opens the document of `size` bytes; `on_failure` hears a failed range read.
export async function open_pdf(size: number, read: RangeRead, on_failure: (error: unknown) => void): Promise<OpenedPdf> {
  const first = await read_first_bytes(size, read);
  const reader = new PdfRangeReader(size, read, on_failure);
  const transport = new PDFDataRangeTransport(size, first);
  transport.requestDataRange = (begin: number, end: number) => {
    void reader.request(begin, end).then((bytes) => {
      if (bytes !== null && reader.active) transport.onDataRange(begin, bytes);
    });
  };
  const task = getDocument({
    range: transport,
    rangeChunkSize: FIRST_PDF_READ,
    disableStream: true,
    disableAutoFetch: true,
    useWorkerFetch: false,
    // The page's security policy allows no eval.
    isEvalSupported: false,
    BinaryDataFactory: BundledResources,
  });
  return {
    task,
    close: () => {
      reader.stop();
      transport.abort();
      void task.destroy();
    },
  };
}
