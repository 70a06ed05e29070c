// Small records for seeded workspaces, and the stored tasks read back the way
// the application wrote them.
import { spawnSync } from "node:child_process";
import { join } from "node:path";

export const created = "2026-01-01T00:00:00.000Z";

// Set-up finished, so the window opens on the workspace.
export const onboarding_done = { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] };

export function goal(id, title) {
  const source = { kind: "user", label: "User provided" };
  const context = { version: 1, summary: "", entries: [], createdAt: created, reason: "Established initial context", source };
  const definition = { version: 1, title, intent: "", expected: "", constraints: "", deadline: "", criteria: [], createdAt: created, reason: "Created goal" };
  return {
    id, title, intent: "", expected: "", constraints: "", deadline: "", version: 1, status: "active", criteria: [],
    definitions: [definition], currentState: context, stateHistory: [context], proposals: [], plan: [], reviews: [],
    createdAt: created, updatedAt: created,
  };
}

function query(home, sql) {
  const database = join(home.app_dir, "workspace.sqlite3");
  const read = spawnSync("sqlite3", ["-cmd", ".timeout 10000", database, sql], { encoding: "utf8", maxBuffer: 1 << 30 });
  if (read.status !== 0) throw new Error(`sqlite3: ${read.stderr}`);
  return read.stdout.split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

// The stored tasks in their order (without the collections stored apart: messages, runs, artifacts).
export const stored_tasks = (home) => query(home, "SELECT json FROM tasks ORDER BY position;");

// A stored workspace field ("goals", "agents", "settings", ...).
export const stored_field = (home, key) => query(home, `SELECT json FROM workspace_fields WHERE key = '${key}';`)[0];

// A task's collection stored apart ("messages", "runs", ...).
export const stored_collection = (home, task_id, field) =>
  query(home, `SELECT json FROM task_collections WHERE task_id = '${task_id}' AND field = '${field}';`)[0];
