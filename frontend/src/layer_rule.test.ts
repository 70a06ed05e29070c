// @vitest-environment node
// The lint's layer rule, run on small fixtures: an import up the domain order
// fails, one down passes, so a loop between two folders always fails on one
// of its two sides.
import { ESLint, Linter } from "eslint";
import { beforeAll, describe, expect, it } from "vitest";
import { domain_order } from "../eslint.config.js";

const linter = new Linter();
// Each domain folder's import rule, as the lint's configuration gives it.
const rules = new Map<string, Linter.RuleEntry>();

beforeAll(async () => {
  const eslint = new ESLint({ cwd: new URL("..", import.meta.url).pathname });
  for (const folder of domain_order) {
    const config = (await eslint.calculateConfigForFile(`src/${folder}/fixture.ts`)) as Linter.Config;
    rules.set(folder, config.rules?.["no-restricted-imports"] ?? "off");
  }
}, 120_000);

// The imports of `paths` that the layer rule refuses in a file of `from`.
function refused(from: string, paths: readonly string[]): string[] {
  const source = paths.map((path) => `import "${path}";\n`).join("");
  const config: Linter.Config = { files: ["**/*.ts"], rules: { "no-restricted-imports": rules.get(from)! } };
  return linter.verify(source, [config], `src/${from}/fixture.ts`).map((message) => paths[message.line - 1]);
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
