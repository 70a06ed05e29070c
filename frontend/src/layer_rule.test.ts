// @vitest-environment node
// The lint's layer rule, run on small fixtures: an import up the domain order
// or the view order fails, one down passes, so a loop between two folders
// always fails on one of its two sides.
import { ESLint, Linter } from "eslint";
import { beforeAll, describe, expect, it } from "vitest";
import { domain_order, view_order } from "../eslint.config.js";

const linter = new Linter();
// Each folder's import rule as the lint's configuration gives it, by the
// fixture file's path under src/.
const rules = new Map<string, Linter.RuleEntry>();
const view_fixtures = ["views/ui/fixture.tsx", ...view_order.flatMap((folder) => [`views/${folder}/fixture.tsx`, `views/${folder}/dialogs/fixture.tsx`])];

beforeAll(async () => {
  const eslint = new ESLint({ cwd: new URL("..", import.meta.url).pathname });
  for (const file of [...domain_order.map((folder) => `${folder}/fixture.ts`), ...view_fixtures]) {
    const config = (await eslint.calculateConfigForFile(`src/${file}`)) as Linter.Config;
    rules.set(file, config.rules?.["no-restricted-imports"] ?? "off");
  }
}, 120_000);

// The imports of `paths` that the layer rule refuses in `file` (a domain
// folder's name stands for its fixture).
function refused(file: string, paths: readonly string[]): string[] {
  const path_of = file.includes("/") ? file : `${file}/fixture.ts`;
  const source = paths.map((path) => `import "${path}";\n`).join("");
  const config: Linter.Config = { files: ["**/*.ts", "**/*.tsx"], rules: { "no-restricted-imports": rules.get(path_of)! } };
  return linter.verify(source, [config], `src/${path_of}`).map((message) => paths[message.line - 1]);
}

describe("the layer rule", () => {
  it.each([
    ["state", "../tasks/create", true],
    ["state", "../tasks", true],
    ["state", "../runtimes/adapters/codex", true],
    ["tasks", "../goals/workspace", true],
    ["goals", "../tasks/directories", false],
    ["tasks", "../state", false],
    ["runs", "../orchestration/plan", true],
    ["discovery", "../assistant/watch", true],
    ["assistant", "../discovery/scan", false],
    ["tasks", "../../store/workspace_store", true],
    ["tasks", "../../views/tasks/TaskPanels", true],
    ["tasks", "./directories", false],
  ])("%s/ importing %s is refused: %s", (from, path, is_refused) => {
    expect(refused(from, [path]).length > 0).toBe(is_refused);
  });

  it("lets each domain folder import exactly the folders below it", () => {
    for (const [index, folder] of domain_order.entries()) {
      const others = domain_order.filter((other) => other !== folder);
      const expected = domain_order.slice(index + 1).map((other) => `../${other}/module`);
      expect(refused(folder, others.map((other) => `../${other}/module`)), folder).toEqual(expected);
    }
  });
});

describe("the view order", () => {
  it.each([
    // The three pairs that once imported each other, each refused one way.
    ["views/goals/fixture.tsx", "../assistant/GoalAssistantTab", false],
    ["views/assistant/fixture.tsx", "../goals/goal_change", true],
    ["views/goals/fixture.tsx", "../navigation/PaneResizer", false],
    ["views/navigation/fixture.tsx", "../goals/GoalsPage", true],
    ["views/workbench/fixture.tsx", "../preview/ArtifactPreview", false],
    ["views/preview/fixture.tsx", "../workbench/use_element_width", true],
    // A domain folder of the same name is below every view.
    ["views/preview/fixture.tsx", "../../workbench", false],
    ["views/runtimes/fixture.tsx", "../../goals", false],
    ["views/goals/dialogs/fixture.tsx", "../../assistant/GoalAssistantTab", false],
    ["views/goals/dialogs/fixture.tsx", "../../dashboard/DashboardPage", true],
    ["views/goals/dialogs/fixture.tsx", "../../../dashboard", false],
    // The root is above every view; the primitives below every one.
    ["views/settings/fixture.tsx", "../../app/pages", true],
    ["views/markdown/fixture.tsx", "../ui", false],
    ["views/ui/fixture.tsx", "../markdown/MarkdownView", true],
  ])("%s importing %s is refused: %s", (file, path, is_refused) => {
    expect(refused(file, [path]).length > 0).toBe(is_refused);
  });

  it("lets each view folder import exactly the view folders below it", () => {
    for (const [index, folder] of view_order.entries()) {
      const others = view_order.filter((other) => other !== folder);
      const expected = view_order.slice(index + 1);
      expect(refused(`views/${folder}/fixture.tsx`, others.map((other) => `../${other}/View`)), folder)
        .toEqual(expected.map((other) => `../${other}/View`));
      expect(refused(`views/${folder}/dialogs/fixture.tsx`, others.map((other) => `../../${other}/View`)), folder)
        .toEqual(expected.map((other) => `../../${other}/View`));
    }
  });
});
