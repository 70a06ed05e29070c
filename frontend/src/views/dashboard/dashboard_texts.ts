import type { BothTexts } from "../../text/both_texts";
// The dashboard's texts, in both interface languages.

export const DASHBOARD_TEXTS = {
  overview: { zh: "工作区概览", en: "Workspace overview" },
  dashboard: { zh: "仪表盘", en: "Dashboard" },
  intro: { zh: "跟踪目标进展、任务交付和最近的智能体运行。", en: "Track goal progress, task delivery, and recent Agent runs." },

  active_goals: { zh: "进行中的目标", en: "Active goals" },
  average_verification: { zh: "平均标准验证率", en: "Average criteria verification" },
  goals_with_criteria: { zh: "个目标定义了完成标准", en: "goals have completion criteria" },
  define_criteria: { zh: "为目标定义完成标准以衡量验证情况", en: "Define goal completion criteria to measure verification" },
  achieved_goals: { zh: "已达成的目标", en: "Achieved goals" },
  total_goals: { zh: "个目标", en: "total goals" },
  completion_rate: { zh: "完成率", en: "Completion rate" },
  still_active: { zh: "个目标仍在进行", en: "goals are still active" },
  create_goal_for_rate: { zh: "创建目标后即可查看整体完成率", en: "Create a goal to see the overall completion rate" },
  week_tasks: { zh: "本周完成的任务", en: "Tasks completed this week" },
  done: { zh: "已完成", en: "done" },
  done_today: { zh: "今日完成", en: "Done today" },
  not_started: { zh: "未开始", en: "Not started" },
  no_week_activity: { zh: "本周暂无任务活动", en: "No task activity this week" },

  view_all: { zh: "查看全部", en: "View all" },
  view_all_goals: { zh: "查看全部目标", en: "View all goals" },
  view_all_tasks: { zh: "查看全部任务", en: "View all tasks" },
  updated: { zh: "更新于：", en: "Updated: " },
  no_active_goals: { zh: "暂无进行中的目标", en: "No active goals yet" },
  no_active_goals_line: {
    zh: "先定义期望结果和成功标准，再把任务关联到目标。",
    en: "Define the outcome and success criteria, then link tasks to the goal.",
  },
  create_goal: { zh: "创建目标", en: "Create goal" },

  recent_tasks: { zh: "最近运行的任务", en: "Recently run tasks" },
  task: { zh: "任务", en: "Task" },
  goal: { zh: "目标", en: "Goal" },
  executor: { zh: "执行者", en: "Executor" },
  status: { zh: "状态", en: "Status" },
  last_activity: { zh: "最近活动", en: "Last activity" },
  no_tasks: { zh: "暂无任务", en: "No tasks yet" },
  demo_excluded: {
    zh: "演示任务不计入。创建任务后可在此查看其运行状态。",
    en: "Demo tasks are excluded. Create a task to see its run status here.",
  },
  new_task: { zh: "新建任务", en: "New task" },
} satisfies Record<string, BothTexts>;
