// The PDF renderer's worker, bundled with the page so that the build can
// give its range-loaded documents memory that is provided as it is written
// (see vite.config.ts). It starts listening to the page when loaded.
import "pdfjs-dist/legacy/build/pdf.worker.mjs";
