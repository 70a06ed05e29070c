import { type BothTexts, Refusal } from "../text/both_texts";
// The task rules' refusals and the texts they store, in both interface
// languages. A refusal is thrown before anything changes.


export const TASK_TEXTS = {
  busy_lock: { zh: "编辑或删除前，请先停止运行和编排。", en: "Stop the run and orchestration before editing or deleting." },
  task_gone: { zh: "任务不存在或已被删除", en: "Task does not exist or was deleted" },
  parent_gone: {
    zh: "父任务已不存在。请重新创建任务。",
    en: "The parent task no longer exists. Create the task again.",
  },
  task_missing: { zh: "任务不存在", en: "Task does not exist" },
  goal_missing: { zh: "目标不存在", en: "Goal does not exist" },
  title_blank: { zh: "请输入任务名称", en: "Enter a task name" },
  execution_role: { zh: "执行", en: "Execution" },
  priority_invalid: { zh: "任务优先级无效", en: "Invalid task priority" },
  parent_missing: {
    zh: "父任务不存在。请先处理任务归属。",
    en: "Parent task does not exist. Resolve task ownership first.",
  },
  subtask_goal: {
    zh: "子任务继承父任务的目标。请改为编辑父任务。",
    en: "Subtasks inherit their parent’s goal. Edit the parent task instead.",
  },
  stage_foreign: {
    zh: "该计划阶段不属于此目标。请选择其他阶段。",
    en: "The plan stage does not belong to this goal. Select another stage.",
  },
  deadline_invalid: { zh: "任务截止日期无效", en: "Invalid task deadline" },
  deadline_after_goal: {
    zh: "任务截止日期晚于目标截止日期。请先调整计划或修订目标。",
    en: "The task deadline is later than the goal deadline. Adjust the plan or revise the goal first.",
  },
  goal_change_busy: {
    zh: "请等待此任务及其子任务结束运行并停止编排后，再更改目标。",
    en: "Wait for this task and its subtasks to finish running and stop orchestration before changing the goal.",
  },
  deadline_before_dependency: {
    zh: "截止日期早于某个依赖任务。请调整日程。",
    en: "The deadline precedes a dependency. Adjust the schedule.",
  },
  deadline_after_dependent: {
    zh: "截止日期晚于某个依赖此任务的任务。请调整日程。",
    en: "The deadline is later than a dependent task. Adjust the schedule.",
  },
  dependency_invalid: { zh: "依赖中包含无效任务", en: "Dependencies contain an invalid task" },
  dependency_cycle: { zh: "任务依赖不能形成循环", en: "Task dependencies cannot form a cycle" },
  children_first: { zh: "请先处理子任务：", en: "Resolve subtasks first: " },
  dependents_first: {
    zh: "以下任务仍依赖此任务。请先调整它们的依赖：",
    en: "These tasks still depend on this task. Adjust their dependencies first: ",
  },
  title_separator: { zh: "、", en: ", " },
  demo_task: { zh: "请先创建一个真实任务", en: "Create a real task first" },
  set_back: { zh: "请先将任务设回进行中", en: "Set the task back to in progress first" },
  dependencies_unaccepted: { zh: "依赖尚未通过验收：", en: "Dependencies have not been accepted: " },
  missing_task: { zh: "缺失的任务", en: "Missing task" },
  summary_blank: { zh: "请输入结果摘要", en: "Enter a result summary" },
  submit_while_running: { zh: "运行仍在进行中。请在结束后提交结果。", en: "The run is still active. Submit the result after it ends." },
  result_run_missing: { zh: "此结果引用的运行不存在", en: "The run referenced by this result does not exist" },
  accept_while_running: { zh: "运行进行中时不能验收结果", en: "A result cannot be accepted while the run is active" },
  result_missing: { zh: "结果不存在", en: "Result does not exist" },
  accept_older: {
    zh: "请审阅最新提交的结果；历史结果不能完成当前任务。",
    en: "Review the latest submitted result; a historical result cannot complete the current task.",
  },
  requirements_changed: {
    zh: "任务要求已变更。请针对当前要求提交新的结果。",
    en: "Task requirements changed. Submit a new result against the current requirements.",
  },
  evidence_blank: { zh: "请输入验收依据", en: "Enter acceptance evidence" },
  done_unaccepted: {
    zh: "完成任务前，请先针对当前要求提交并验收一个结果",
    en: "Submit and accept a result for the current requirements before completing the task",
  },
  runtime_unavailable: { zh: "请选择一个已启用的运行时", en: "Choose an enabled runtime" },
  stop_first: { zh: "请先停止当前运行", en: "Stop the current run first" },
  duplicate_steps: { zh: "步骤标识重复", en: "Duplicate step identifiers" },
  step_title_blank: { zh: "请输入步骤名称", en: "Enter a step name" },
  step_member_invalid: { zh: "：请选择有效的成员", en: ": Select a valid member" },
  step_dependency_missing: { zh: "步骤依赖不存在", en: "Step dependency does not exist" },
  plan_locked: { zh: "运行中不能修改计划", en: "Cannot change the plan while running" },
  step_dependents: { zh: "请先删除依赖它的步骤", en: "Delete dependent steps first" },
  step_cycle: { zh: "步骤依赖不能形成循环", en: "Step dependencies cannot form a cycle" },
} satisfies Record<string, BothTexts>;

export function refuse_with(texts: BothTexts): never {
  throw new Refusal(texts);
}

// A refusal whose text ends with a list of names (titles, or texts of their
// own in both languages), joined the way each language joins them.
export function refuse_listing(lead: BothTexts, names: readonly (string | BothTexts)[]): never {
  const joined = (language: "zh" | "en") =>
    names.map((name) => typeof name === "string" ? name : name[language]).join(TASK_TEXTS.title_separator[language]);
  throw new Refusal({ zh: lead.zh + joined("zh"), en: lead.en + joined("en") });
}

// The refusal of an operation on a task that is no longer there.
export function task_gone(): never {
  refuse_with(TASK_TEXTS.task_gone);
}
