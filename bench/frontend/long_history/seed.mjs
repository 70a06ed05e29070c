// The long-history workspace: 1,000 tasks. "long" holds 50,050 events in 101
// runs of one Codex member, each run ending in a Markdown reply of about
// 50 KB (5 MB of reply text in all); "huge" holds 100,000 events in 200 runs
// with 20 KB replies; "short" holds 20 events; "reply" holds 20 events ending
// in one 50 KB reply; "replies" 1,000 events in two runs, each ending in a
// 20 KB reply; the other 995 tasks hold 50 events each (about 200,000 events
// in all). Everything is deterministic, so
// runs compare.
const created = "2026-01-01T00:00:00.000Z";
const codex = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" };
export const settings = { runtimes: [codex], models: [], language: "en" };
const member = { id: "m", name: "Codex", role: "Execution", runtimeId: "codex", modelId: "", runtime: codex, model: "", status: "completed" };
const onboarding = { version: 1, completedAt: created, outcome: "manual", managedRuntimes: [] };

// A Markdown reply of about `bytes` bytes: headings, paragraphs, lists and
// code; its links name the task and run, so that no reply opened finds the
// links of another already read (the page keeps them per block text).
export function reply_text(task, run, bytes) {
  const blocks = [`## ${last_heading(task, run)}\n`];
  let size = blocks[0].length;
  for (let n = 0; size < bytes; n += 1) {
    const block = n % 4 === 0
      ? `### Step ${n}\n\nThe change in \`module_${n}.ts\` keeps **every** reader of the list in step with its writer, so a late answer never overwrites a newer one.\n`
      : n % 4 === 1
        ? `- first point of ${n}, with [a link](https://example.com/${task}/${run}/${n})\n- second point, *emphasised*\n- third point: \`value_${n}\`\n`
        : n % 4 === 2
          ? "```ts\nexport function step_" + n + "(items: readonly number[]): number {\n  return items.reduce((sum, each) => sum + each, 0);\n}\n```\n"
          : `Paragraph ${n} of run ${run}: the numbers were checked against the stored records and the report, and both agree to the last digit.\n`;
    blocks.push(block);
    size += block.length + 1;
  }
  return blocks.join("\n");
}

// The heading of the reply that ends run `run` of `task`.
export const last_heading = (task, run) => `The ${task} task, run ${run}: what changed`;

const stdout = (item) => JSON.stringify({ type: "item.completed", item });

// A task of `runs` runs with `per_run` events each, the last event of a run
// its reply, and `before_last` events more before the last run's reply.
function history_task(id, runs, per_run, reply_bytes, before_last = 0) {
  const events = [];
  const messages = [];
  const run_records = [];
  let n = 0;
  const at = () => new Date(Date.UTC(2026, 0, 1) + n * 1000).toISOString();
  for (let r = 0; r < runs; r += 1) {
    const run_id = `${id}-run-${r}`;
    run_records.push({ id: run_id, createdAt: at(), directory: "/w", workingDirectories: ["/w"], prompt: `Step ${r}`, members: [member] });
    messages.push({ id: `${id}-ask-${r}`, role: "user", text: `Please carry out step ${r} of the plan.`, createdAt: at(), runId: run_id });
    const count = per_run + (r === runs - 1 ? before_last : 0);
    for (let e = 0; e < count; e += 1, n += 1) {
      const last = e === count - 1;
      const item = last
        ? { id: `i${n}`, type: "agent_message", text: reply_text(id, r, reply_bytes) }
        : e % 2 === 0
          ? { id: `i${n}`, type: "command_execution", command: `rg -n step_${e} src`, aggregated_output: `src/module_${e}.ts:${e}: step_${e}\n`, exit_code: 0, status: "completed" }
          : { id: `i${n}`, type: "reasoning", text: `Looking at module ${e} next.` };
      events.push({ id: `${id}-e${n}`, taskId: id, runId: run_id, memberId: "m", timestamp: at(), kind: "stdout", text: stdout(item) });
    }
  }
  return {
    id, title: id, status: "done", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [member], createdAt: created,
    messages, runs: run_records, events,
  };
}

export const TASKS = { short: { runs: 2 }, long: { runs: 101 }, huge: { runs: 200 }, reply: { runs: 1 }, replies: { runs: 2 } };

export function long_history_workspace() {
  const tasks = [
    history_task("short", 2, 10, 2_000),
    history_task("long", 101, 495, 50_000, 55),
    history_task("huge", 200, 500, 20_000),
    history_task("reply", 1, 20, 50_000),
    history_task("replies", 2, 500, 20_000),
  ];
  for (let t = 0; t < 995; t += 1) tasks.push(history_task(`task-${t}`, 1, 50, 1_000));
  // The window starts on a small task: the five above are each opened for the first time.
  return { version: 2, goals: [], agents: [], settings, tasks, activeTaskId: "task-0", onboarding };
}
