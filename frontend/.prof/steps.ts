import { new_output_state } from "../src/events/output_state";
import { parse_runtime_output, dispatch_output_line } from "../src/events/parse_output";
const N = 100000;
const events = Array.from({ length: N }, (_, n) => ({
  id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: new Date(Date.UTC(2026, 0, 1) + n).toISOString(),
  kind: "stdout", text: JSON.stringify({ type: "item.completed", item: { id: `item_${n}`, type: "agent_message", text: `line ${n} ${"word ".repeat(20)}` } }) + "\n",
}));
const best: Record<string, number> = {};
const time = (label: string, f: () => unknown) => { const t = performance.now(); f(); best[label] = Math.min(best[label] ?? 1e9, performance.now() - t); };
for (let i = 0; i < 7; i++) {
  time("json", () => { for (const e of events) JSON.parse(e.text); });
  time("dispatch", () => { const s = new_output_state(); for (const e of events) dispatch_output_line(s, e.text.trim(), e.timestamp, "codex"); });
  time("full", () => { const s = new_output_state(); for (const e of events) parse_runtime_output(s, e as never, "codex"); });
}
console.log(JSON.stringify(best, (k, v) => typeof v === "number" ? Math.round(v) : v));
