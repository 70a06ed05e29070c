import type { BothTexts } from "../../text/both_texts";

// The settings page's labels and messages in both interface languages.
export const SETTINGS_TEXTS = {
  title: { zh: "设置", en: "Settings" },
  lead: {
    zh: "管理运行时、访问权限、模型与执行默认值。更改保存后用于下一次运行。",
    en: "Manage runtimes, access permissions, models, and execution defaults. Saved changes apply to the next run.",
  },
  categories: { zh: "设置分类", en: "Settings categories" },
  back_to_workbench: { zh: "返回工作台", en: "Back to workbench" },
  detect_local: { zh: "检测本机运行时", en: "Detect local runtimes" },
  save: { zh: "保存设置", en: "Save settings" },
  saving: { zh: "正在保存…", en: "Saving…" },
  restore: { zh: "恢复", en: "Restore" },
  unsaved: { zh: "有未保存的更改", en: "Unsaved changes" },
  all_saved: { zh: "所有更改均已保存", en: "All changes saved" },
  saved: {
    zh: "设置已保存。运行时更改将用于下一次运行，默认值将用于新成员。",
    en: "Settings saved. Runtime changes apply to the next run and defaults to new members.",
  },
  save_failed: { zh: "保存失败：{}。你的编辑已保留。", en: "Save failed: {}. Your edits are retained." },
  restored: { zh: "已恢复上次保存的设置。", en: "Restored the last saved settings." },
  discard_title: { zh: "放弃未保存的更改？", en: "Discard unsaved changes?" },
  discard_body: {
    zh: "你的设置编辑尚未保存。{}将放弃这些编辑。已保存的设置和运行中的实例不受影响。",
    en: "Your settings edits are not saved. {} will discard them. Saved settings and running instances are unaffected.",
  },
  discard_detect_action: { zh: "开始本机检测", en: "Starting local detection" },
  discard_return_action: { zh: "返回工作台", en: "Returning to the workbench" },
  discard_leave_action: { zh: "离开设置", en: "Leaving Settings" },
  keep_editing: { zh: "继续编辑", en: "Keep editing" },
  discard_detect: { zh: "放弃并检测", en: "Discard and detect" },
  discard_return: { zh: "放弃并返回", en: "Discard and return" },
  discard_leave: { zh: "放弃并离开", en: "Discard and leave" },
  // Saving an enabled runtime that cannot start.
  prompt_warning_title: { zh: "保存无法启动的运行时？", en: "Save a runtime that cannot start?" },
  prompt_warning_body: {
    zh: "{} 已启用，但没有启动参数包含 {prompt}，因此无法启动智能体。请在命令接收消息的位置加入 {prompt}，例如 [\"--print\", \"{prompt}\"]。",
    en: "{} is enabled, but none of its startup arguments contains {prompt}, so it cannot start an agent. Add {prompt} where the command takes the message, for example [\"--print\", \"{prompt}\"].",
  },
  save_anyway: { zh: "仍然保存", en: "Save anyway" },
  category_runtimes: { zh: "运行时", en: "Runtimes" },
  category_models: { zh: "模型与服务商", en: "Models & providers" },
  category_appearance: { zh: "外观", en: "Appearance" },
  category_defaults: { zh: "执行默认值", en: "Execution defaults" },
  category_storage: { zh: "记录与存储", en: "Records & storage" },
  category_updates: { zh: "应用更新", en: "App updates" },
  // The first-time setup guide.
  guide_title: { zh: "首次设置指引", en: "First-time setup guide" },
  guide_runtime_steps: {
    zh: "1. 用“检查可执行文件”确认路径。2. 打开“启用运行时”。3. 选择新成员的默认模型，或跟随运行时默认。4. 保存设置。",
    en: "1. Confirm the path with “Check executable”. 2. Turn on “Enable runtime”. 3. Choose the default model for new members, or follow the runtime default. 4. Save settings.",
  },
  guide_models_steps: {
    zh: "1. 在模型目录中添加模型并选择兼容的运行时。2. 在运行时中选择新成员的默认模型。3. 保存设置。",
    en: "1. Add a model to the catalog and choose its compatible runtimes. 2. Choose it as the runtime's default model for new members. 3. Save settings.",
  },
  guide_models_link: { zh: "打开模型目录", en: "Open the model catalog" },
  guide_close: { zh: "关闭指引", en: "Close guide" },
} satisfies Record<string, BothTexts>;

export function fill(text: string, value: string | number): string {
  return text.replace("{}", () => String(value));
}
