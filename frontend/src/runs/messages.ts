import type { BothTexts } from "../text/both_texts";
// The run operations' refusals, notices and the texts they record, in both
// interface languages.


export { refuse_with } from "../tasks/messages";

export const RUN_TEXTS = {
  not_desktop: {
    zh: "请打开桌面应用运行本地智能体；当前是浏览器预览。",
    en: "Open the desktop app to run a local agent; this is a browser preview.",
  },
  still_starting: { zh: "上一次执行仍在启动，请稍候。", en: "The previous run is still starting. Please wait." },
  task_not_found: { zh: "任务不存在", en: "Task not found" },
  demo_task: { zh: "请先创建真实任务", en: "Create a real task first" },
  step_not_ready: { zh: "步骤依赖未完成或步骤已开始", en: "Step dependencies are incomplete or the step has already started" },
  no_directory: { zh: "请为此目标添加工作目录。", en: "Add a working directory to this goal." },
  task_running: {
    zh: "请等待当前执行结束，或先停止它再发送。",
    en: "Wait for the current run to finish, or stop it before sending.",
  },
  no_recipient: { zh: "请选择消息接收者", en: "Select a message recipient" },
  parallel_limit: {
    zh: "最多可同时运行 {} 个成员。请等待其他任务结束。",
    en: "Up to {} members can run at once. Wait for another task to finish.",
  },
  runtime_disabled: { zh: "{} 的运行时已停用。请在设置中启用。", en: "The runtime for {} is disabled. Enable it in Settings." },
  generic_prompt: {
    zh: "{} 需要在设置中配置包含 {prompt} 的启动参数。",
    en: "{} needs a launch argument containing {prompt} in Settings.",
  },
  model_unlinked: {
    zh: "{} 的模型已停用或未关联此运行时。请选择其他模型。",
    en: "{}'s model is disabled or not linked to this runtime. Choose another model.",
  },
  canceled_before_launch: { zh: "启动前已取消，未创建进程。", en: "Canceled before launch; no process was created." },
  failed_to_start_event: { zh: "启动失败：{}", en: "Failed to start: {}" },
  failed_to_start_notice: { zh: "启动 {} 失败：{}", en: "Failed to start {}: {}" },
  stop_pending: {
    zh: "停止请求失败；进程状态待确认：{}",
    en: "Stop request failed; process status is pending confirmation: {}",
  },
  not_saved: { zh: "未启动进程：执行配置保存失败。", en: "Process not started: could not save run configuration." },
  cannot_steer: {
    zh: "所选接收者在执行期间无法接收输入。请等待本轮结束。",
    en: "The selected recipients cannot receive input during a run. Wait for this turn to finish.",
  },
  steer_save_failed: { zh: "输入已提交，但保存对话失败：{}", en: "The input was submitted, but saving the conversation failed: {}" },
  steer_partial: { zh: "部分成员未接收消息：{}", en: "Some members did not accept the message: {}" },
  approval_title: { zh: "{} 请求批准工具操作", en: "{} requests approval for a tool action" },
  assistant_no_runtime: { zh: "请先连接可用的运行时。", en: "Connect an available runtime first." },
  assistant_generic: {
    zh: "受限目标对话请选择内置运行时；暂不支持通用命令行工具。",
    en: "Choose a built-in runtime for restricted goal conversations; generic CLIs are not supported yet.",
  },
} satisfies Record<string, BothTexts>;

// Each "{}" in turn takes the next value; "{prompt}" is literal text.
export function fill_in(texts: BothTexts, ...values: string[]): BothTexts {
  const put = (text: string) => {
    let index = 0;
    return text.replace(/\{\}/g, () => values[index++] ?? "");
  };
  return { zh: put(texts.zh), en: put(texts.en) };
}
