// Front-end benchmarks live with the others under bench/ and run in Vitest's
// bench mode from the page's own install: `npm run bench`.
import { defineConfig } from "vitest/config";

const path_of = (relative: string) => decodeURIComponent(new URL(relative, import.meta.url).pathname);

export default defineConfig({
  root: path_of("../bench/frontend"),
  // The benchmarks import the page's modules from frontend/src.
  server: { fs: { allow: [path_of("..")] } },
  test: {
    environment: "node",
    benchmark: { include: ["**/*.bench.ts"] },
  },
});
