import { defineConfig } from "vitest/config";
// The application's version has one source, its configuration.
import app_config from "../config/app.json";

// The page is served by the desktop shell from its embedded assets, and by the
// development server on the loopback host, port 1420, as a browser preview.
export default defineConfig({
  esbuild: { jsx: "automatic" },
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
    css: { include: [/(palettes|tokens)\.css/] },
  },
});
