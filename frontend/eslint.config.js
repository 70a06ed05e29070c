// Type-checked lint for the page, and the layer rule: each layer imports only
// the layers below it (shell → i18n/theme/text → domain → store → views).
import tseslint from "typescript-eslint";

const domain = [
  "state", "events", "trace", "tasks", "runtimes", "agents", "runs", "orchestration",
  "goals", "assistant", "artifacts", "markdown", "discovery", "attachments", "notifications", "navigation",
];
// Within the domain, running a plan starts runs, and runs apply events to
// tasks: none of these leans back up.
const domain_above = {
  tasks: ["events", "runs", "orchestration"],
  events: ["runs", "orchestration"],
  runs: ["orchestration"],
};
const above_domain = ["store", "views", "app"];
const services = ["i18n", "theme", "text"];

const forbid = (folders, message) =>
  folders.map((folder) => ({ group: [`**/${folder}/*`, `**/${folder}`], message }));

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "eslint.config.js"] },
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      // The desktop bridge rejects with the native side's plain message text.
      "@typescript-eslint/prefer-promise-reject-errors": "off",
    },
  },
  {
    // Fakes in tests often stand in for async functions without awaiting.
    files: ["src/**/*.test.{ts,tsx}"],
    rules: { "@typescript-eslint/require-await": "off" },
  },
  ...domain.map((folder) => ({
    // Domain modules are pure: no React, no bridge, nothing above them.
    files: [`src/${folder}/**/*.{ts,tsx}`],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        paths: [
          { name: "react", message: "Domain modules are plain functions over plain records." },
          { name: "react-dom", message: "Domain modules are plain functions over plain records." },
        ],
        patterns: [
          ...forbid(above_domain, "Domain modules never import the store or views."),
          ...forbid(domain_above[folder] ?? [], `${folder}/ sits below ${(domain_above[folder] ?? []).join(" and ")}/.`),
          {
            // The web link check is a pure rule the domain shares with the bridge wrappers.
            group: ["**/shell/*", "!**/shell/web_link"],
            message: "Domain modules never call the bridge.",
          },
        ],
      }],
    },
  })),
  {
    // Shared services sit on the bridge wrappers only.
    files: services.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: [
          ...forbid([...above_domain, ...domain], "Shared services sit below the domain."),
        ],
      }],
    },
  },
  {
    // The bridge transport and its wrappers are the bottom layer.
    files: ["src/shell/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: forbid([...services, ...domain, ...above_domain], "The bridge layer imports nothing above it."),
      }],
    },
  },
  {
    // The primitives are the bottom of the views: they know the tokens and the
    // language, nothing of the workspace or of the views built on them.
    files: ["src/views/ui/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: [{
          group: ["../**", "!../../i18n/**", "!../../theme/**", "!../../text/**"],
          message: "views/ui/ sits below every other view and imports only the shared services.",
        }],
      }],
    },
  },
  {
    // The store writes workspace state; views read it. Neither way up.
    files: ["src/store/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: forbid(["views", "app"], "The store never imports views."),
      }],
    },
  },
);
