// The page side of the streaming benchmark: the workbench shows a task whose
// reply grows by one delta every 20 ms (50 a second) from 195 KB past 200 KB;
// every commit of the workbench is timed with React's profiler (render work
// plus the commit up to the profiler's callback). The baseline parses the
// same final text with remark-parse and remark-gfm alone, in the same page.
import { Profiler, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { LanguageProvider } from "../../../frontend/src/i18n/LanguageProvider";
import type { ChatMessage, TaskRecord } from "../../../frontend/src/state";
import { run_with, task } from "../../../frontend/src/test-support/snapshots";
import { load_markdown_message } from "../../../frontend/src/views/markdown/LazyMarkdownMessage";
import { initial_inspector_state } from "../../../frontend/src/views/workbench/inspector_state";
import { WorkbenchPage, type LinkedArtifact } from "../../../frontend/src/views/workbench/WorkbenchPage";

const SECTION = [
  "## Step {n}: update docs/guide-{n}.md and src/module_{n}/index.ts",
  "",
  "The change touches `src/module_{n}/index.ts` and the notes in reports/summary-{n}.md:12. See",
  "[the design](https://example.com/design/{n}) and **keep** the _public_ interface ~~unchanged~~ stable.",
  "",
  "- [x] read the current code in lib/core_{n}.json",
  "- [ ] write the tests",
  "- keep the output under 80 columns",
  "",
  "| file | lines | status |",
  "|---|---:|---|",
  "| src/module_{n}/index.ts | {n}0 | changed |",
  "| docs/guide-{n}.md | 42 | new |",
  "",
  "```ts",
  "export function step_{n}(input: string): string {",
  "  return input.trim().replace(/\\s+/g, \" \");",
  "}",
  "```",
  "",
  "> [!NOTE]",
  "> Step {n} keeps the earlier behaviour for callers.",
  "",
].join("\n");

export function reply_text(bytes: number): string {
  let text = "# Report\n\n";
  for (let n = 1; text.length < bytes; n += 1) text += SECTION.replaceAll("{n}", String(n));
  return text;
}

function percentile(values: readonly number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))];
}

function summary(values: readonly number[]) {
  const mean = values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);
  return { count: values.length, mean, p50: percentile(values, 0.5), p95: percentile(values, 0.95), max: Math.max(...values) };
}

function parse_baseline(text: string, rounds: number) {
  const parser = unified().use(remarkParse).use(remarkGfm);
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const start = performance.now();
    parser.runSync(parser.parse(text));
    times.push(performance.now() - start);
  }
  return summary(times);
}

// A tiny external store so the deltas arrive as they would from the workspace store.
function text_store(initial: string) {
  let text = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => text,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    append: (delta: string) => {
      text += delta;
      listeners.forEach((listener) => listener());
    },
  };
}

export async function run_stream_bench(options: { start_bytes?: number; deltas?: number; interval_ms?: number } = {}) {
  const { start_bytes = 195_000, deltas = 300, interval_ms = 20 } = options;
  const full = reply_text(start_bytes + deltas * 40 + 1000);
  const store = text_store(full.slice(0, start_bytes));
  const run = run_with("r", ["running"]);
  const base: TaskRecord = task("t", { title: "Streaming benchmark", members: run.members, runs: [run] });
  const inspector = initial_inspector_state<LinkedArtifact>(1536);
  const commits: number[] = [];

  function Streaming() {
    const text = useSyncExternalStore(store.subscribe, store.get);
    const message: ChatMessage = { id: "reply", role: "assistant", text, createdAt: run.createdAt, runId: run.id, memberId: run.members[0].id, streaming: true };
    return <WorkbenchPage task={{ ...base, messages: [message] }} inspector={inspector} onInspectorChange={() => undefined} />;
  }

  const host = document.getElementById("root") ?? document.body.appendChild(document.createElement("div"));
  host.style.height = "900px";
  const on_render = (_id: string, _phase: string, actual: number, _base: number, _start: number, commit_time: number) => {
    commits.push(actual + (performance.now() - commit_time));
  };
  // The renderer is a lazy chunk in the page; here it is in before the first render.
  await load_markdown_message();
  const root = createRoot(host);
  root.render(
    <LanguageProvider preference="en" detect={() => Promise.resolve("en" as const)}>
      <Profiler id="workbench" onRender={on_render}><Streaming /></Profiler>
    </LanguageProvider>,
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
  const first_render = commits.splice(0);

  let offset = start_bytes;
  await new Promise<void>((resolve) => {
    let sent = 0;
    const timer = setInterval(() => {
      const size = 20 + ((sent * 7) % 41);
      store.append(full.slice(offset, offset + size));
      offset += size;
      sent += 1;
      if (sent === deltas) {
        clearInterval(timer);
        setTimeout(resolve, 300);
      }
    }, interval_ms);
  });
  const shown = host.querySelector(".markdown-message")?.textContent?.length ?? 0;
  root.unmount();
  const final_text = full.slice(0, offset);
  return {
    final_bytes: final_text.length,
    shown_characters: shown,
    first_render: summary(first_render),
    commits: summary(commits),
    parse_baseline: parse_baseline(final_text, 10),
  };
}
