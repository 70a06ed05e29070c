// The notes beside a member's runtime, model and effort controls: what the
// running run uses and whether a change waits for the next run, why the
// chosen effort cannot run, and what a runtime does with it.

import { agent_record } from "../runtimes/adapters";
import { effort_label, linked_model, validate_reasoning_effort } from "../runtimes/efforts";
import type { ModelEntry, RuntimeConfig, TaskMember, TaskRecord, TaskRun } from "../state";
import type { BothTexts } from "../text/both_texts";

export const MEMBER_NOTE_TEXTS = {
  current_run: { zh: "当前运行：", en: "Current run: " },
  runtime_default_model: { zh: "运行时默认模型", en: "Runtime default model" },
  reasoning: { zh: "推理：", en: "Reasoning: " },
  not_recorded: { zh: "未记录", en: "Not recorded" },
  next_run: { zh: "新配置将在下一次运行时生效", en: "New configuration takes effect on the next run" },
  controls_next_run: { zh: "设置将用于下一次运行", en: "Controls apply to the next run" },
  not_in_run: { zh: "此成员不在当前运行中；更改将用于下一次运行。", en: "This member is not in the current run; changes apply to the next run." },
  kimi_model: {
    zh: "请选择一个已检测到的 Kimi 模型以设置其支持的推理强度；默认模型继续沿用运行时配置。",
    en: "Select a detected Kimi model to set its supported reasoning effort; the default model continues to inherit the runtime configuration.",
  },
  codex_ultra: { zh: "在 ultra 推理强度下，Codex 可能会自动委派子任务。", en: "At ultra effort, Codex may delegate subtasks automatically." },
} satisfies Record<string, BothTexts>;

const T = MEMBER_NOTE_TEXTS;

// Plain texts and texts of both languages, joined in each language.
function joined(...parts: readonly (string | BothTexts)[]): BothTexts {
  const pick = (language: keyof BothTexts) => parts.map((part) => (typeof part === "string" ? part : part[language])).join("");
  return { zh: pick("zh"), en: pick("en") };
}

// The latest run in which some member still runs.
export function running_run(task: TaskRecord): TaskRun | undefined {
  return [...task.runs].reverse().find((run) => run.members.some((member) => member.status === "running"));
}

export function member_notes(
  task: TaskRecord,
  member: TaskMember,
  runtimes: readonly RuntimeConfig[],
  models: readonly ModelEntry[],
): BothTexts[] {
  const runtime = runtimes.find((candidate) => candidate.id === member.runtimeId);
  const model = runtime === undefined ? undefined : linked_model(runtime, models, member.modelId);
  const effort = member.reasoningEffort ?? model?.reasoningEffort ?? "inherit";
  const refusal = validate_reasoning_effort(runtime, model, effort);
  const notes: BothTexts[] = [];
  const run = running_run(task);
  const in_run = run?.members.find((each) => each.id === member.id);
  if (in_run !== undefined) {
    const recorded = in_run.effectiveReasoningEffort;
    notes.push(joined(
      T.current_run, in_run.runtime.name, " / ", in_run.model !== "" ? in_run.model : T.runtime_default_model, " / ",
      T.reasoning, recorded !== undefined ? effort_label(recorded) : T.not_recorded,
    ));
    // A configuration that cannot run has no effective effort, which differs from any recorded one.
    const effective = refusal === undefined ? effort : undefined;
    const changed = member.runtimeId !== in_run.runtimeId || member.modelId !== in_run.modelId
      || member.reasoningEffort !== in_run.reasoningEffort || (recorded !== undefined && recorded !== effective);
    notes.push(changed ? T.next_run : T.controls_next_run);
  } else if (run !== undefined) {
    notes.push(T.not_in_run);
  }
  if (refusal !== undefined) notes.push(refusal);
  const record = agent_record(runtime?.adapter);
  if (runtime !== undefined && record.needs_model && model === undefined) notes.push(T.kimi_model);
  if (runtime !== undefined && record.notes_ultra_effort && effort === "ultra") notes.push(T.codex_ultra);
  return notes;
}
