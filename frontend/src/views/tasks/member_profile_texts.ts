// The profile actions of a task member in the workbench, in both interface languages.

import type { BothTexts } from "../../text/both_texts";

export const MEMBER_PROFILE_TEXTS = {
  version_mark: { zh: " · v", en: " · v" },
  open_profile: { zh: "打开智能体档案", en: "Open Agent profile" },
  apply: { zh: "应用", en: "Apply" },
  applied: { zh: "已应用 v", en: "Applied v" },
  preserving: { zh: "，保留任务覆盖设置", en: ", preserving task overrides" },
  next_run: { zh: "；下次运行生效", en: "; effective next run" },
  full_stop: { zh: "。", en: "." },
  temporary: { zh: "临时成员", en: "Temporary member" },
  save_as_agent: { zh: "保存为智能体", en: "Save as Agent" },
  save_member_title: { zh: "将成员保存为智能体", en: "Save member as Agent" },
  saved_as_agent: { zh: "已保存为智能体档案。", en: "Saved as an Agent profile." },
  add_existing: { zh: "添加已有智能体", en: "Add existing Agent" },
  agent: { zh: "智能体", en: "Agent" },
  member_added: { zh: "已从档案添加任务成员。", en: "Task member added from profile." },
  no_enabled_profile: { zh: "没有已启用的智能体档案", en: "No Agent profile is enabled" },
  name: { zh: "名称", en: "Name" },
  save: { zh: "保存", en: "Save" },
  add: { zh: "添加", en: "Add" },
  cancel: { zh: "取消", en: "Cancel" },
} satisfies Record<string, BothTexts>;
