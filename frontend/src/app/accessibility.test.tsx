import { cleanup, screen } from "@testing-library/react";
import axe from "axe-core";
import { useEffect, type ReactElement } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { goal, run_with, snapshot, task } from "../test-support/snapshots";
import { build_demo_snapshot } from "../tasks/builders";
import { render_english } from "../test-support/render_english";
import { RootView } from "./RootView";
import { use_navigation } from "../views/navigation/use_navigation";
import { EditTaskDialog } from "../views/tasks/EditTaskDialog";
import { NewTaskDialog } from "../views/tasks/NewTaskDialog";
import { fake_task_ports, render_with_ports } from "../test-support/task_ports";
import { TaskWorkbench } from "../views/workbench/TaskWorkbench";
import type { Page } from "../navigation";
import type { WorkspaceSnapshot } from "../state";

// The first render loads the page's modules, slow on a busy machine.
vi.setConfig({ testTimeout: 60_000 });
afterEach(cleanup);

const onboarding = { version: 1 as const, completedAt: "2026-01-01T00:00:00.000Z", outcome: "manual" as const, managedRuntimes: [] };
const workspace = snapshot([
  task("t1", { title: "Ship release", goalId: "g1", deadline: "2030-01-31", runs: [run_with("r1", ["running", "failed"])] }),
  task("t2", { title: "Fix bug" }),
], { goals: [goal("g1")], onboarding });

function Root({ page }: { page: Page }) {
  const navigation = use_navigation({ snapshot: workspace, first_run_setup: false });
  const { open_page } = navigation;
  useEffect(() => open_page(page), [open_page, page]);
  return (
    <RootView snapshot={workspace} navigation={navigation} update={() => Promise.resolve()} workbench={<p>workbench</p>}
      status={null} storage={null} onStopRun={vi.fn()} onExportTask={vi.fn()} onNotice={vi.fn()} />
  );
}

const with_ports = (ui: ReactElement, shown: WorkspaceSnapshot = workspace) => render_with_ports(ui, fake_task_ports(shown));
const demo = build_demo_snapshot("en");

// Serious and critical findings only; contrast needs a layout that the test
// page has not (the palettes' own contrast test covers it).
async function violations(): Promise<string[]> {
  const result = await axe.run(document.body, {
    resultTypes: ["violations"],
    rules: { "color-contrast": { enabled: false } },
  });
  return result.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

describe("the rendered views have no serious accessibility fault", () => {
  test.each<[string, () => Promise<unknown>]>([
    ["the task list and sidebar", () => render_english(<Root page="tasks" />)],
    ["the running page", () => render_english(<Root page="running" />)],
    ["the settings page at its runtimes", async () => {
      await render_english(<Root page="settings" />);
      await screen.findByRole("heading", { level: 2, name: "Runtimes" }, { timeout: 30_000 });
    }],
    ["the demo task's workbench", () => render_english(
      <TaskWorkbench task={demo.tasks[0]} selectedRunId={null} onSelectRun={() => undefined} inspectorOpen={false}
        onToggleInspector={() => undefined} onViewRun={() => undefined} />,
    )],
    ["the new-task dialog", () => with_ports(
      <NewTaskDialog snapshot={workspace} preset={{ kind: "blank" }} onClose={() => undefined} onCreated={() => undefined} />,
    )],
    ["the edit dialog", () => with_ports(<EditTaskDialog snapshot={workspace} task={workspace.tasks[0]} onClose={() => undefined} />)],
  ])("%s", async (_name, show) => {
    await show();
    expect(await violations()).toEqual([]);
  });
});
