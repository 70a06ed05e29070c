// One wrapper per native command the page calls (apart from the workspace
// store's own calls): the arguments it sends, what it makes of the answer,
// and what it does in the browser preview. In the desktop application a
// native rejection reaches the caller unchanged.
import { download_text } from "./browser_download";
import { read_file_base64 } from "./file_base64";
import { invoke, is_native_shell, native_bridge } from "./native_bridge";
import type {
  ArtifactContent,
  DiscoveryReport,
  NamedPath,
  PermissionRequestRef,
  ProbeResult,
  StartRequest,
  StorageInfo,
  UpdateDownloadEvent,
  UpdateInfo,
  WorkspaceSearchResult,
} from "./native_records";
import { normalize_web_link } from "./web_link";
import { Refusal, refuse } from "../text/both_texts";

export const preview_storage_key = "veltrane.preview.v1";
const preview_fonts = ["Arial", "Georgia", "Helvetica Neue", "Hiragino Sans GB", "Menlo", "PingFang SC", "Times New Roman"];

export async function list_fonts(): Promise<string[]> {
  if (!is_native_shell) return [...preview_fonts];
  return invoke<string[]>("list_system_fonts");
}

export async function open_web_link(text: string): Promise<void> {
  const link = normalize_web_link(text);
  if (link === null) {
    refuse("只能打开不含登录凭据的 HTTP 或 HTTPS 链接。", "Only HTTP or HTTPS links without login credentials can be opened.");
  }
  if (!is_native_shell) {
    // A new tab that cannot reach back into the page and is told nothing of it.
    const opened = document.createElement("a");
    opened.href = link;
    opened.target = "_blank";
    opened.rel = "noopener noreferrer";
    opened.click();
    return;
  }
  await invoke("open_external_url", { url: link });
}

export async function probe_executable(executable: string): Promise<ProbeResult> {
  if (!is_native_shell) {
    return { found: false, path: executable, version: "", error: "Detect local runtimes in the desktop app." };
  }
  return invoke<ProbeResult>("probe_runtime", { executable });
}

export async function scan_local_environment(): Promise<DiscoveryReport> {
  if (!is_native_shell) {
    refuse(
      "浏览器预览无法扫描本机环境。请在桌面应用中使用自动检测。",
      "The browser preview cannot scan your local environment. Use automatic detection in the desktop app.",
    );
  }
  return invoke<DiscoveryReport>("discover_local_environment");
}

export async function goal_assistant_directory(goalId: string): Promise<string> {
  if (!is_native_shell) {
    refuse(
      "请在桌面应用中连接目标助手；浏览器仅用于界面预览。",
      "Connect the goal assistant in the desktop app; the browser is only a UI preview.",
    );
  }
  return invoke<string>("ensure_goal_assistant_directory", { goalId });
}

// The shell's open dialog; its options are frozen before they are sent.
async function open_dialog(options: { title: string; directory: boolean }): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    options: Object.freeze({ ...options, multiple: false }),
  });
  return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
}

export async function choose_working_directory(): Promise<string | null> {
  if (!is_native_shell) {
    refuse(
      "浏览器预览无法读取本地目录。请输入路径或打开桌面应用。",
      "The browser preview cannot read local directories. Enter a path or open the desktop app.",
    );
  }
  return open_dialog({ title: "Choose task working directory", directory: true });
}

export async function choose_runtime_executable(): Promise<string | null> {
  if (!is_native_shell) refuse("请在桌面应用中选择可执行文件。", "Choose an executable in the desktop app.");
  return open_dialog({ title: "Choose runtime executable", directory: false });
}

export async function read_storage_info(): Promise<StorageInfo> {
  if (is_native_shell) return invoke<StorageInfo>("storage_info");
  const stored = window.localStorage.getItem(preview_storage_key);
  return { path: "Browser preview storage", bytes: stored === null ? 0 : new TextEncoder().encode(stored).length };
}

export async function start_run_request(request: StartRequest): Promise<void> {
  if (!is_native_shell) {
    refuse(
      "浏览器仅用于界面预览；请在桌面应用中运行本地智能体。",
      "The browser is for UI preview; run local agents in the desktop app.",
    );
  }
  await invoke("start_run", { request });
}

// No member stops every member of the run.
export async function stop_run_member(runId: string, memberId: string | null): Promise<void> {
  await invoke("stop_run", { runId, memberId });
}

export async function steer_run_member(runId: string, memberId: string, prompt: string): Promise<void> {
  if (!is_native_shell) refuse("请在桌面应用中向运行中的智能体追加消息。", "Append messages to a running agent in the desktop app.");
  await invoke("steer_run", { runId, memberId, prompt });
}

// A null option withdraws the request; it is sent as null, so that the
// answer always names the option it chose or says it chose none.
export async function answer_permission(request: PermissionRequestRef, optionId: string | null): Promise<void> {
  const { runId, memberId, requestId } = request;
  await invoke("respond_runtime_permission", { runId, memberId, requestId, optionId });
}

export async function export_task_record(task: { id: string }): Promise<string> {
  if (is_native_shell) return invoke<string>("export_task", { task });
  const name = `veltrane-${task.id}.json`;
  download_text(name, JSON.stringify(task, null, 2), "application/json");
  return name;
}

export async function read_artifact_file(directory: string, path: string, allowLarge = false): Promise<ArtifactContent> {
  if (!is_native_shell) {
    refuse(
      "请在桌面应用中预览本地文件。回复中的文档可以在这里预览。",
      "Preview local files in the desktop app. Documents in responses can be previewed here.",
    );
  }
  return invoke<ArtifactContent>("read_artifact", { directory, path, allowLarge });
}

export async function read_pdf_range(
  directory: string,
  path: string,
  offset: number,
  length: number,
  allowLarge = false,
): Promise<Uint8Array> {
  if (!is_native_shell) refuse("请在桌面应用中预览本地 PDF。", "Preview local PDFs in the desktop app.");
  const bytes = await invoke<ArrayBuffer | ArrayBufferView>("read_artifact_pdf_chunk", { directory, path, offset, length, allowLarge });
  return ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes);
}

export async function open_artifact_file(directory: string, path: string, reveal = false): Promise<void> {
  if (!is_native_shell) refuse("请在桌面应用中打开本地文件。", "Open local files in the desktop app.");
  await invoke("open_artifact", { directory, path, reveal });
}

// The saved path, or null when the save dialog was cancelled.
export async function save_artifact_file(name: string, content: string): Promise<string | null> {
  if (is_native_shell) return invoke<string | null>("save_artifact", { name, content });
  download_text(name, content, "text/plain;charset=utf-8");
  return name;
}

export async function search_workspace(directories: string[], query: string): Promise<WorkspaceSearchResult> {
  if (!is_native_shell) refuse("请在桌面应用中引用本地文件和文件夹。", "Reference local files and folders in the desktop app.");
  return invoke<WorkspaceSearchResult>("search_workspace_entries", { directories, query });
}

export async function read_attachment_preview(path: string): Promise<string> {
  if (!is_native_shell) refuse("请在桌面应用中预览本地图片。", "Preview local images in the desktop app.");
  return invoke<string>("read_attachment_image", { path });
}

export const MAX_PASTED_FILE_BYTES = 33_554_432;

// The attachments of a paste: what the clipboard holds as files or as an
// image first (files copied in the file manager and screenshots arrive that
// way, so the pasted objects are not stored a second time); otherwise each
// pasted file stored under the data directory, in paste order.
export async function read_pasted_attachments(files: readonly File[]): Promise<NamedPath[]> {
  if (!is_native_shell) {
    refuse(
      "请在桌面应用中粘贴图片或文件；浏览器预览无法访问本地文件路径。",
      "Paste images or files in the desktop app; the browser preview cannot access local file paths.",
    );
  }
  const copied = await invoke<NamedPath[]>("read_clipboard_attachments");
  if (copied.length > 0) return copied;
  // Every size is checked before anything is stored: a paste that fails stores nothing.
  const too_large = files.find((file) => file.size > MAX_PASTED_FILE_BYTES);
  if (too_large !== undefined) {
    refuse(
      `${too_large.name} 超过 32 MB。请先将其保存为文件，再从文件管理器中复制。`,
      `${too_large.name} exceeds 32 MB. Save it as a file, then copy it from the file manager.`,
    );
  }
  const stored: NamedPath[] = [];
  for (const file of files) {
    const data = await read_file_base64(file).catch(() => refuse(`无法读取 ${file.name}`, `Could not read ${file.name}`));
    stored.push(await invoke<NamedPath>("save_clipboard_file", { name: file.name || "clipboard-file", data }));
  }
  return stored;
}

// The update refusal is English in both interface languages.
const updates_only_on_desktop = "App updates are available in the desktop app.";
const require_desktop_for_updates = () => {
  if (!is_native_shell) throw new Refusal({ zh: updates_only_on_desktop, en: updates_only_on_desktop });
};

export async function check_update(): Promise<UpdateInfo> {
  require_desktop_for_updates();
  return invoke<UpdateInfo>("check_app_update");
}

export async function download_update(onMessage: (message: UpdateDownloadEvent) => void): Promise<void> {
  require_desktop_for_updates();
  // The shell sends each message as JSON text; one that does not parse is dropped.
  const on_text = (message: UpdateDownloadEvent | string) => {
    if (typeof message !== "string") {
      onMessage(message);
      return;
    }
    try {
      onMessage(JSON.parse(message) as UpdateDownloadEvent);
    } catch {
      // Nothing to show of a message that is not JSON.
    }
  };
  await invoke("download_app_update", { onEvent: native_bridge.channel<UpdateDownloadEvent | string>(on_text) });
}

export async function install_update(): Promise<void> {
  require_desktop_for_updates();
  await invoke("install_app_update");
}

export async function restart_after_update(): Promise<void> {
  require_desktop_for_updates();
  await invoke("restart_app_after_update");
}

// ---- system notifications ----

export interface NativeNotification {
  readonly title: string;
  readonly body: string;
}

// The web view's own permission; a web view without the Notification API
// counts as undecided.
function web_notification_permission(): NotificationPermission {
  return typeof Notification === "undefined" ? "default" : Notification.permission;
}

async function request_web_notification_permission(): Promise<boolean> {
  if (typeof Notification === "undefined") return false;
  return (await Notification.requestPermission()) === "granted";
}

// Asked of the web view at most once per page session: a person who declined
// is not asked again until the page reloads.
let permission_requested = false;
let permission_check: Promise<boolean> | null = null;

async function check_notification_permission(): Promise<boolean> {
  const web = web_notification_permission();
  let granted = web === "default" ? (await invoke<unknown>("plugin:notification|is_permission_granted")) === true : web === "granted";
  if (!granted && !permission_requested) {
    permission_requested = true;
    granted = await request_web_notification_permission();
  }
  return granted;
}

// Sends made while a check runs share it; the next send checks afresh.
function notification_permission(): Promise<boolean> {
  permission_check ??= check_notification_permission().finally(() => {
    permission_check = null;
  });
  return permission_check;
}

// Shown by the system, or dropped without permission; nothing in the preview.
export async function send_native_notification(notification: NativeNotification): Promise<void> {
  if (!is_native_shell) return;
  if (!(await notification_permission())) return;
  await invoke("plugin:notification|notify", { options: { title: notification.title, body: notification.body } });
}
