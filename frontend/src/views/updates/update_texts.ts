// The "App updates" section's texts.
import type { BothTexts } from "../../text/both_texts";
import type { UpdatePhase } from "./use_app_update";
import type { BlockingNote } from "./update_blockers";

export const UPDATE_TEXTS = {
  heading: { zh: "应用更新", en: "App updates" },
  check: { zh: "检查更新", en: "Check for updates" },
  current_version: { zh: "当前版本", en: "Current version" },
  available_version: { zh: "可用版本", en: "Available version" },
  checks: { zh: "更新检查", en: "Update checks" },
  checks_schedule: { zh: "启动时及每 6 小时自动检查", en: "Automatically at startup and every 6 hours" },
  last_check: { zh: "上次成功检查", en: "Last successful check" },
  failed: { zh: "操作未完成。请重试以继续。", en: "The operation did not complete. Retry to continue." },
  download: { zh: "下载更新", en: "Download update" },
  retry_download: { zh: "重试下载", en: "Retry download" },
  install: { zh: "安装更新", en: "Install update" },
  retry_install: { zh: "重试安装", en: "Retry install" },
  restart: { zh: "重启并使用更新", en: "Restart and use update" },
  retry_restart: { zh: "重试重启", en: "Retry restart" },
  release: { zh: "查看 GitHub Release", en: "View GitHub Release" },
  release_failed: { zh: "无法打开发布页面：", en: "Could not open release page: " },
  notes: { zh: "发行说明", en: "Release notes" },
  unknown_total: { zh: " 已下载 · 总大小未知", en: " downloaded · Total size unknown" },
  progress: { zh: "下载进度", en: "Download progress" },
  preview: {
    zh: "此浏览器仅为界面预览。请在桌面应用中检查并安装更新。",
    en: "This browser is a UI preview. Check and install updates in the desktop app.",
  },
  available_notice: { zh: "Veltrane {version} 已可用", en: "Veltrane {version} is available" },
  view_update: { zh: "查看更新", en: "View update" },
} satisfies Record<string, BothTexts>;

export const PHASE_TEXTS: Readonly<Record<UpdatePhase, BothTexts>> = {
  idle: { zh: "尚未检查", en: "Not checked yet" },
  checking: { zh: "正在检查更新…", en: "Checking for updates…" },
  current: { zh: "未找到可安装的更新", en: "No installable update found" },
  available: { zh: "有可用更新", en: "Update available" },
  downloading: { zh: "正在下载并验证更新…", en: "Downloading and verifying update…" },
  downloaded: { zh: "更新已下载，签名已验证", en: "Update downloaded and signature verified" },
  installing: { zh: "正在安装更新…", en: "Installing update…" },
  installed: { zh: "更新已安装；重启后生效", en: "Update installed; restart to use it" },
  restarting: { zh: "正在重启…", en: "Restarting…" },
};

export function blocking_note_text(note: BlockingNote, running_members: number): BothTexts {
  if (note === "members") {
    return {
      zh: `请等待 ${running_members} 个活动实例完成后再安装或重启。`,
      en: `Wait for ${running_members} active instances to finish before installing or restarting.`,
    };
  }
  if (note === "orchestration") return { zh: "请等待任务编排完成后再安装或重启。", en: "Wait for task orchestration to finish before installing or restarting." };
  if (note === "unsaved") {
    return { zh: "请保存或还原设置更改，并等待本地数据保存完成。", en: "Save or restore settings changes and wait for local data to finish saving." };
  }
  return { zh: "安装后请手动重启。更新不会自动重启应用。", en: "Restart manually after installation. Updates do not restart the app automatically." };
}

const MIB = 1_048_576;

// MiB with one decimal from 1 MiB on, else KiB with one decimal.
export function format_amount(bytes: number): string {
  return bytes >= MIB ? `${(bytes / MIB).toFixed(1)} MiB` : `${(bytes / 1024).toFixed(1)} KiB`;
}

// The downloaded amount, then the total and the whole percent, or a note that the total is unknown.
export function download_progress(downloaded: number, total: number | undefined, unknown_total: string): string {
  if (total === undefined) return format_amount(downloaded) + unknown_total;
  const percent = total > 0 ? Math.min(100, Math.floor((downloaded / total) * 100)) : 0;
  return `${format_amount(downloaded)} / ${format_amount(total)} · ${percent}%`;
}
