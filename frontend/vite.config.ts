import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
// The application's version has one source, its configuration.
import app_config from "../config/app.json";

// The PDF renderer keeps a document it reads in ranges in one buffer of the
// file's whole length. Allocated at once, the hundreds of megabytes of a
// large file take seconds to clear on a busy machine before a single byte is
// read; reserved as a growable buffer, the system provides its memory as the
// read ranges are written into it. Smaller files keep a plain buffer.
const LARGE_PDF_BYTES = 16 * 1024 * 1024;
function reserved_pdf_buffer(): Plugin {
  const allocation = "super(new Uint8Array(length), 0, length, null);";
  return {
    name: "reserved-pdf-buffer",
    transform(code, id) {
      if (!/pdfjs-dist\/legacy\/build\/pdf\.worker\.mjs$/.test(id.split("?")[0])) return null;
      if (!code.includes(allocation)) this.error("The PDF renderer no longer allocates its range buffer as expected");
      return code.replace(allocation, `super(length > ${LARGE_PDF_BYTES} ? new Uint8Array(new ArrayBuffer(length, { maxByteLength: length }))`
        + " : new Uint8Array(length), 0, length, null);");
    },
  };
}

// The page is served by the desktop shell from its embedded assets, and by the
// development server on the loopback host, port 1420, as a browser preview.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  plugins: [reserved_pdf_buffer()],
  worker: { format: "es", plugins: () => [reserved_pdf_buffer()] },
  define: { __APP_VERSION__: JSON.stringify(app_config.version) },
  resolve: {
    alias: [{
      // Markdown is parsed in a worker too, where there is no document for
      // the browser build of this package to decode entities with.
      find: /^decode-named-character-reference$/,
      replacement: decodeURIComponent(new URL("node_modules/decode-named-character-reference/index.js", import.meta.url).pathname),
    }],
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    target: "safari16",
    assetsDir: "assets",
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // The suite shares the machine with the window tests; on two loaded cores
    // a test that renders a page takes seconds. A hung test still fails.
    testTimeout: 20_000,
    // Style sheets stay empty in tests, except those a test reads as text.
    css: { include: [/(palettes|tokens|theme_transition)\.css/] },
  },
});
