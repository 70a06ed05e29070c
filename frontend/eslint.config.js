// Type-checked lint for the page, and the layer rule: each layer imports only
// the layers below it (text → shell → i18n/theme → domain → store → views).
import tseslint from "typescript-eslint";

// The domain folders from the bottom up, one total order: a folder imports
// only folders before it, so no two folders import each other. Snapshot
// records first, then the words an agent's output is read in (record
// fields, a member's output state, the trace's classes and groups), then
// what each agent differs in (one record per agent), the pieces a task is
// made of, tasks and the goals they serve, the events that change tasks
// and the trace read from them, the artifacts found in replies and the
// trace, then runs, which apply events to tasks, and the plans that start
// runs. A new folder takes its place here.
export const domain_order = [
  "state", "output", "runtimes", "attachments", "markdown", "notifications", "agents", "tasks",
  "goals", "events", "trace", "artifacts", "navigation", "runs", "orchestration", "discovery", "assistant",
];
const above = (folder) => domain_order.slice(domain_order.indexOf(folder) + 1);
const above_domain = ["store", "views", "app"];
const services = ["i18n", "theme"];

// The view folders above views/ui from the bottom up, one total order as the
// domain's: a folder imports only folders before it. First the shared pieces
// every panel draws with (Markdown, an agent's mark and status, attachments,
// notices), then the panels, each before the panels and pages that compose
// it: the workbench holds artifacts, previews, runs, tasks and the trace; the
// goals page holds the goal assistant, which holds a conversation of the
// workbench; the dashboard and settings pages sit on top. The root and its
// table from page to view sit above all of them, in src/app/.
export const view_order = [
  "markdown", "runtimes", "attachments", "notices", "appearance", "updates", "trace", "preview", "artifacts",
  "runs", "tasks", "setup", "agents", "navigation", "workbench", "assistant", "goals", "dashboard", "settings",
];
const views_above = (folder) => view_order.slice(view_order.indexOf(folder) + 1);

const forbid = (folders, message) =>
  folders.map((folder) => ({ group: [`**/${folder}/*`, `**/${folder}`], message }));

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "eslint.config.js", "eslint.config.d.ts"] },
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
  ...domain_order.map((folder) => ({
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
          ...forbid(above(folder), `${folder}/ sits below ${above(folder).join("/, ")}/: imports point down the domain order.`),
          {
            // The web link check is a pure rule the domain shares with the bridge
            // wrappers, and the wire records are plain types both build and read.
            group: ["**/shell/*", "!**/shell/web_link", "!**/shell/native_records"],
            message: "Domain modules never call the bridge.",
          },
        ],
      }],
    },
  })),
  {
    // Shared services sit on the bridge wrappers and the plain texts.
    files: services.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: [
          ...forbid([...above_domain, ...domain_order], "Shared services sit below the domain."),
        ],
      }],
    },
  },
  {
    // Plain texts are the floor: cuts, time formats, the two-language texts and
    // the page's refusal, which the bridge wrappers throw as the rules do.
    files: ["src/text/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: forbid(["shell", ...services, ...domain_order, ...above_domain], "text/ is the floor: it imports nothing of the page."),
      }],
    },
  },
  {
    // The bridge transport and its wrappers sit on the plain texts only.
    files: ["src/shell/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", {
        patterns: forbid([...services, ...domain_order, ...above_domain], "The bridge layer imports nothing above it."),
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
          regex: "^\\.\\./(?!\\.\\./(i18n|theme|text)/)",
          message: "views/ui/ sits below every other view and imports only the shared services.",
        }],
      }],
    },
  },
  ...view_order.flatMap((folder) => [0, 1, 2].map((depth) => {
    // A view imports the view folders below it and never the root above it.
    // The same folder name can be a domain folder one level further up, so
    // the rule counts the steps up from the file to views/.
    const up = `(\\.\\./){${depth + 1}}`;
    const above = views_above(folder);
    return {
      files: [`src/views/${folder}/${"*/".repeat(depth)}*.{ts,tsx}`],
      // A test may render the page that composes its panel.
      ignores: ["src/**/*.test.{ts,tsx}"],
      rules: {
        "no-restricted-imports": ["error", {
          patterns: [
            ...(above.length === 0 ? [] : [{
              regex: `^${up}(${above.join("|")})(/|$)`,
              message: `views/${folder}/ sits below views/${above.join("/, views/")}/: a page composes the panels below it.`,
            }]),
            { regex: `^${up}\\.\\./app(/|$)`, message: "Views never import the root in src/app/." },
          ],
        }],
      },
    };
  })),
  {
    // Views build their controls from views/ui: a native select or dialog, or
    // a menu of their own, would miss the keyboard, focus and look the
    // primitives give.
    files: ["src/views/**/*.tsx", "src/app/**/*.tsx"],
    ignores: ["src/views/ui/**", "src/**/*.test.tsx"],
    rules: {
      "no-restricted-syntax": ["error",
        { selector: "JSXOpeningElement[name.name=/^(select|dialog)$/]", message: "Use Select or Dialog from views/ui." },
        {
          selector: "JSXAttribute[name.name='role'][value.value=/^(menu|menubar|menuitem|menuitemradio|menuitemcheckbox)$/]",
          message: "Use Menu from views/ui.",
        },
      ],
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
