// The records a workspace is born with: a new team task staffed from the
// enabled runtimes, and the first-run snapshot with its demo task.

import { is_runtime_usable } from "../runtimes/permissions";
import type { TaskMode } from "../state/enums";
import { new_id, now_iso } from "../state/ids";
import { default_settings } from "../state/defaults";
import { known_runtime } from "../state/known_runtimes";
import type {
  ChatMessage, RunMember, RuntimeEvent, TaskMember, TaskRecord, TaskRun, WorkspaceSettings,
  WorkspaceSnapshot,
} from "../state/snapshot";
import { type BothTexts, type Language, pick_text, refuse } from "../text/both_texts";

const EXECUTION_ROLE: BothTexts = { zh: "执行", en: "Execution" };
const TEAM_ROLES: readonly BothTexts[] = [
  { zh: "协调 / 实现", en: "Coordination / Implementation" },
  { zh: "测试", en: "Testing" },
  { zh: "评审", en: "Review" },
];

function member_count(max_parallel: unknown): number {
  if (typeof max_parallel !== "number" || !Number.isFinite(max_parallel)) return 1;
  return Math.min(3, Math.max(1, Math.floor(max_parallel)));
}

export function build_team_task(
  settings: WorkspaceSettings,
  title: string,
  directory: string,
  mode: TaskMode,
  language: Language,
): TaskRecord {
  const eligible = settings.runtimes.filter(is_runtime_usable);
  if (eligible.length === 0) refuse("请先在设置中启用至少一个运行时。", "Enable at least one runtime in Settings first.");
  const lead = eligible.find((runtime) => runtime.id === settings.defaultRuntime) ?? eligible[0];
  const rotation = [lead, ...eligible.filter((runtime) => runtime !== lead)];
  const roles = mode === "solo" ? [EXECUTION_ROLE] : TEAM_ROLES.slice(0, member_count(settings.maxParallel));
  const members = roles.map((role, index): TaskMember => {
    const runtime = rotation[index % rotation.length];
    return {
      id: new_id(),
      name: runtime.name,
      role: pick_text(role, language),
      runtimeId: runtime.id,
      modelId: runtime.defaultModel,
    };
  });
  const primary = directory.trim();
  return {
    id: new_id(),
    title: title.trim() === "" ? pick_text({ zh: "新任务", en: "New task" }, language) : title.trim(),
    directory: primary,
    workingDirectories: primary === "" ? [] : [primary],
    mode,
    members,
    messages: [],
    runs: [],
    events: [],
    createdAt: now_iso(),
  };
}

const DEMO_TEXTS = {
  title: { zh: "为工作台添加全局命令面板", en: "Add a global command palette to the workbench" },
  prompt: {
    zh: "设计一个用 Command+K 打开的全局命令面板，用于搜索任务和运行时。",
    en: "Design a global command palette opened with Command+K to search tasks and runtimes.",
  },
  system: {
    zh: "这是一个设计演示。下面的对话和运行记录均为示例，没有启动任何运行时。创建一个真实任务即可运行智能体。",
    en: "This is a design demo. The conversation and run history below are examples; no runtime was started. Create a real task to run an agent.",
  },
  user: {
    zh: "为工作台添加全局命令面板，用于搜索任务、切换运行时和使用键盘操作。",
    en: "Add a global command palette to the workbench for searching tasks, switching runtimes, and using the keyboard.",
  },
  assistant: {
    zh: [
      "示例分工：",
      "1. 协调 / 实现：定义命令与搜索入口。",
      "2. 测试：检查键盘导航、焦点恢复和空结果。",
      "3. 评审：检查交互一致性与无障碍。",
      "",
      "此任务仅演示工作台布局；没有实际运行任何文件或测试。",
    ].join("\n"),
    en: [
      "Example assignments:",
      "1. Coordination / Implementation: define command and search entry points.",
      "2. Testing: check keyboard navigation, focus restoration, and empty results.",
      "3. Review: check interaction consistency and accessibility.",
      "",
      "This task demonstrates the workbench layout; no files or tests were actually run.",
    ].join("\n"),
  },
  record: { zh: "演示记录 · {role} · 未执行真实命令", en: "Demo record · {role} · No real command executed" },
} satisfies Record<string, BothTexts>;

export function build_demo_snapshot(language: Language): WorkspaceSnapshot {
  const text = (texts: BothTexts) => pick_text(texts, language);
  const settings = default_settings(language);
  const staffed = build_team_task(settings, text(DEMO_TEXTS.title), "", "team", language);
  // A member staffed by a known tool's runtime, where the workspace has it.
  const staffing = (index: number) => settings.runtimes.find((runtime) => known_runtime(runtime.id)?.demo_member === index);
  const members = staffed.members.map((member, index) => {
    const runtime = staffing(index);
    return runtime !== undefined ? { ...member, runtimeId: runtime.id, name: runtime.name } : member;
  });
  const run_id = new_id();
  const created = staffed.createdAt;
  const run_members = members.map((member): RunMember => {
    const runtime = settings.runtimes.find((candidate) => candidate.id === member.runtimeId) ?? settings.runtimes[0];
    return { ...member, runtime: { ...runtime, args: [] }, model: "", status: "completed" };
  });
  const run: TaskRun = {
    id: run_id,
    createdAt: created,
    directory: "",
    workingDirectories: [],
    prompt: text(DEMO_TEXTS.prompt),
    members: run_members,
  };
  const messages: ChatMessage[] = [
    { id: new_id(), role: "system", text: text(DEMO_TEXTS.system), createdAt: created },
    { id: new_id(), role: "user", text: text(DEMO_TEXTS.user), createdAt: created },
    {
      id: new_id(), role: "assistant", text: text(DEMO_TEXTS.assistant), createdAt: created,
      runId: run_id, memberId: members[0].id,
    },
  ];
  const events = members.map((member): RuntimeEvent => ({
    id: new_id(),
    taskId: staffed.id,
    runId: run_id,
    memberId: member.id,
    timestamp: created,
    kind: "completed",
    text: text(DEMO_TEXTS.record).replace("{role}", member.role),
    exitCode: null,
  }));
  const task: TaskRecord = { ...staffed, members, runs: [run], messages, events, demo: true };
  return { version: 2, goals: [], agents: [], settings, tasks: [task], activeTaskId: task.id };
}
