import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import * as preview from "./commands";
import { Refusal } from "../text/both_texts";

afterEach(leave_native_shell);

// jsdom's Blob has no text().
const blob_text = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsText(blob);
  });

describe("the wrappers in the desktop application", () => {
  let ipc: FakeNativeIpc;
  let wrappers: typeof preview;
  beforeEach(async () => {
    ipc = new FakeNativeIpc();
    wrappers = await in_native_shell(ipc, () => import("./commands"));
  });

  const request = { runId: "run-1", memberId: "m-1", requestId: "req-1" };
  const runtime = { id: "codex", name: "Codex", executable: "codex", adapter: "codex", enabled: true, args: [], defaultModel: "" };
  const start = { taskId: "t", runId: "r", memberId: "m", runtime, model: "", directory: "/w", prompt: "p" };
  // Each wrapper's call, the command and arguments it sends.
  it.each<[string, (w: typeof preview) => Promise<unknown>, string, unknown]>([
    ["list_fonts", (w) => w.list_fonts(), "list_system_fonts", {}],
    ["open_web_link", (w) => w.open_web_link("HTTPS://Example.COM"), "open_external_url", { url: "https://example.com/" }],
    ["probe_executable", (w) => w.probe_executable("codex"), "probe_runtime", { executable: "codex" }],
    ["scan_local_environment", (w) => w.scan_local_environment(), "discover_local_environment", {}],
    ["goal_assistant_directory", (w) => w.goal_assistant_directory("g1"), "ensure_goal_assistant_directory", { goalId: "g1" }],
    ["read_storage_info", (w) => w.read_storage_info(), "storage_info", {}],
    ["start_run_request", (w) => w.start_run_request(start), "start_run", { request: start }],
    ["stop_run_member, one member", (w) => w.stop_run_member("r", "m"), "stop_run", { runId: "r", memberId: "m" }],
    ["stop_run_member, every member", (w) => w.stop_run_member("r", null), "stop_run", { runId: "r", memberId: null }],
    ["steer_run_member", (w) => w.steer_run_member("r", "m", "more"), "steer_run", { runId: "r", memberId: "m", prompt: "more" }],
    ["answer_permission", (w) => w.answer_permission(request, "accept"), "respond_runtime_permission",
      { runId: "run-1", memberId: "m-1", requestId: "req-1", optionId: "accept" }],
    ["answer_permission, cancelled", (w) => w.answer_permission(request, null), "respond_runtime_permission",
      { runId: "run-1", memberId: "m-1", requestId: "req-1", optionId: null }],
    ["export_task_record", (w) => w.export_task_record({ id: "t1" }), "export_task", { task: { id: "t1" } }],
    ["read_artifact_file", (w) => w.read_artifact_file("/d", "a.md"), "read_artifact", { directory: "/d", path: "a.md", allowLarge: false }],
    ["read_pdf_range", (w) => w.read_pdf_range("/d", "a.pdf", 5, 10, true), "read_artifact_pdf_chunk",
      { directory: "/d", path: "a.pdf", offset: 5, length: 10, allowLarge: true }],
    ["open_artifact_file", (w) => w.open_artifact_file("/d", "a.md", true), "open_artifact", { directory: "/d", path: "a.md", reveal: true }],
    ["save_artifact_file", (w) => w.save_artifact_file("n.txt", "x"), "save_artifact", { name: "n.txt", content: "x" }],
    ["search_workspace", (w) => w.search_workspace(["/d"], "q"), "search_workspace_entries", { directories: ["/d"], query: "q" }],
    ["read_attachment_preview", (w) => w.read_attachment_preview("/a.png"), "read_attachment_image", { path: "/a.png" }],
    ["check_update", (w) => w.check_update(), "check_app_update", {}],
    ["install_update", (w) => w.install_update(), "install_app_update", {}],
    ["restart_after_update", (w) => w.restart_after_update(), "restart_app_after_update", {}],
  ])("%s", async (_name, call, command, args) => {
    ipc.answer(command, "answer");
    await call(wrappers);
    expect(ipc.calls).toEqual([{ command, args }]);
  });

  describe("read_pasted_attachments", () => {
    const file = (name: string, text: string, size?: number) => {
      const made = new File([text], name);
      if (size !== undefined) Object.defineProperty(made, "size", { value: size });
      return made;
    };
    const stored = (args: unknown) => {
      const { name } = args as { name: string };
      return { name, path: `/data/attachments/${name}` };
    };

    it("takes what the clipboard holds and stores no pasted file again", async () => {
      const copied = [{ name: "a.png", path: "/home/me/a.png" }];
      ipc.answer("read_clipboard_attachments", copied).answer("save_clipboard_file", stored);
      await expect(wrappers.read_pasted_attachments([file("a.png", "png")])).resolves.toEqual(copied);
      expect(ipc.commands()).toEqual(["read_clipboard_attachments"]);
    });

    it("otherwise stores each pasted file as base64, in paste order", async () => {
      ipc.answer("read_clipboard_attachments", []).answer("save_clipboard_file", stored);
      // Past one encoding chunk, with every byte value.
      const bytes = Uint8Array.from({ length: 3 * 8192 + 7 }, (_, index) => index % 256);
      const pasted = await wrappers.read_pasted_attachments([file("b.txt", "hi é"), new File([bytes], ""), file("c", "")]);
      expect(pasted.map((each) => each.name)).toEqual(["b.txt", "clipboard-file", "c"]);
      expect(ipc.calls_of("save_clipboard_file")).toEqual([
        { name: "b.txt", data: "aGkgw6k=" },
        { name: "clipboard-file", data: btoa(String.fromCharCode(...bytes)) },
        { name: "c", data: "" },
      ]);
    });

    it("refuses a file over 32 MB by name before storing anything", async () => {
      ipc.answer("read_clipboard_attachments", []).answer("save_clipboard_file", stored);
      const pasted = [file("small.png", "x"), file("big.png", "x", 40_000_000)];
      await expect(wrappers.read_pasted_attachments(pasted)).rejects.toThrow(
        "big.png exceeds 32 MB. Save it as a file, then copy it from the file manager.",
      );
      const exactly = file("edge.png", "x", 33_554_432);
      await expect(wrappers.read_pasted_attachments([exactly])).resolves.toHaveLength(1);
      expect(ipc.calls_of("save_clipboard_file")).toHaveLength(1);
    });

    it("names a file it cannot read, and passes a native refusal on", async () => {
      ipc.answer("read_clipboard_attachments", []).reject("save_clipboard_file", "The attachment file name contains invalid characters.");
      const unreadable = file("gone.txt", "x");
      Object.defineProperty(unreadable, "arrayBuffer", { value: () => Promise.reject(new DOMException("gone", "NotReadableError")) });
      await expect(wrappers.read_pasted_attachments([unreadable])).rejects.toThrow("Could not read gone.txt");
      await expect(wrappers.read_pasted_attachments([file("gone.txt", "x")])).rejects.toBe("The attachment file name contains invalid characters.");
    });
  });

  it("passes a native rejection on unchanged", async () => {
    const refusal = { error: "image_corrupt" };
    ipc.reject("export_task", "Export failed: disk full").reject("storage_info", refusal);
    await expect(wrappers.export_task_record({ id: "t" })).rejects.toBe("Export failed: disk full");
    await expect(wrappers.read_storage_info()).rejects.toBe(refusal);
  });

  it("refuses a link the check refuses before the native side sees it", async () => {
    await expect(wrappers.open_web_link("https://user:pw@example.com/")).rejects.toThrow(
      "Only HTTP or HTTPS links without login credentials can be opened.",
    );
    expect(ipc.calls).toEqual([]);
  });

  it("sends the dialogs frozen options and gives the chosen path or null", async () => {
    const seen: unknown[] = [];
    ipc.answer("plugin:dialog|open", (args: unknown) => (seen.push(args), seen.length === 1 ? "/work" : null));
    await expect(wrappers.choose_working_directory()).resolves.toBe("/work");
    await expect(wrappers.choose_runtime_executable()).resolves.toBeNull();
    expect(seen).toEqual([
      { options: { title: "Choose task working directory", directory: true, multiple: false } },
      { options: { title: "Choose runtime executable", directory: false, multiple: false } },
    ]);
    const sent = vi.spyOn(ipc, "invoke");
    await wrappers.choose_working_directory();
    expect(Object.isFrozen((sent.mock.calls[0][1] as { options: object }).options)).toBe(true);
  });

  it("turns a PDF range into a byte array", async () => {
    ipc.answer("read_artifact_pdf_chunk", new Uint8Array([37, 80, 68, 70]).buffer);
    const bytes = await wrappers.read_pdf_range("/d", "a.pdf", 0, 4);
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([37, 80, 68, 70]);
  });

  it("hands download progress to the caller in order and releases the channel", async () => {
    const pending = ipc.defer("download_app_update");
    const seen: unknown[] = [];
    const done = wrappers.download_update((message) => seen.push(message));
    const { onEvent } = (await pending.called) as { onEvent: { channel: number } };
    const messages = [{ event: "Started", data: { contentLength: 4 } }, { event: "Progress", data: { chunkLength: 4 } }, { event: "Finished" }];
    ipc.send(onEvent.channel, messages);
    pending.resolve(null);
    await done;
    expect(seen).toEqual(messages);
    expect(ipc.callbacks.has(onEvent.channel)).toBe(false);
  });

  it("reads download messages the shell sends as JSON text, dropping one that is not JSON", async () => {
    const pending = ipc.defer("download_app_update");
    const seen: unknown[] = [];
    const done = wrappers.download_update((message) => seen.push(message));
    const { onEvent } = (await pending.called) as { onEvent: { channel: number } };
    ipc.send(onEvent.channel, ['{"event":"Started","data":{}}', "not json", '{"event":"Progress","data":{"chunkLength":3}}']);
    pending.resolve(null);
    await done;
    expect(seen).toEqual([{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 3 } }]);
  });
});

describe("the wrappers in the browser preview", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ["scan_local_environment", () => preview.scan_local_environment(),
      "The browser preview cannot scan your local environment. Use automatic detection in the desktop app.", "浏览器预览无法扫描本机环境。请在桌面应用中使用自动检测。"],
    ["goal_assistant_directory", () => preview.goal_assistant_directory("g"),
      "Connect the goal assistant in the desktop app; the browser is only a UI preview.", "请在桌面应用中连接目标助手；浏览器仅用于界面预览。"],
    ["choose_working_directory", () => preview.choose_working_directory(),
      "The browser preview cannot read local directories. Enter a path or open the desktop app.", "浏览器预览无法读取本地目录。请输入路径或打开桌面应用。"],
    ["choose_runtime_executable", () => preview.choose_runtime_executable(), "Choose an executable in the desktop app.", "请在桌面应用中选择可执行文件。"],
    ["start_run_request", () => preview.start_run_request({} as never),
      "The browser is for UI preview; run local agents in the desktop app.", "浏览器仅用于界面预览；请在桌面应用中运行本地智能体。"],
    ["steer_run_member", () => preview.steer_run_member("r", "m", "p"), "Append messages to a running agent in the desktop app.", "请在桌面应用中向运行中的智能体追加消息。"],
    ["read_artifact_file", () => preview.read_artifact_file("/d", "p"),
      "Preview local files in the desktop app. Documents in responses can be previewed here.", "请在桌面应用中预览本地文件。回复中的文档可以在这里预览。"],
    ["read_pdf_range", () => preview.read_pdf_range("/d", "p", 0, 1), "Preview local PDFs in the desktop app.", "请在桌面应用中预览本地 PDF。"],
    ["open_artifact_file", () => preview.open_artifact_file("/d", "p"), "Open local files in the desktop app.", "请在桌面应用中打开本地文件。"],
    ["search_workspace", () => preview.search_workspace(["/d"], "q"), "Reference local files and folders in the desktop app.", "请在桌面应用中引用本地文件和文件夹。"],
    ["read_attachment_preview", () => preview.read_attachment_preview("/a.png"), "Preview local images in the desktop app.", "请在桌面应用中预览本地图片。"],
    ["read_pasted_attachments", () => preview.read_pasted_attachments([]),
      "Paste images or files in the desktop app; the browser preview cannot access local file paths.",
      "请在桌面应用中粘贴图片或文件；浏览器预览无法访问本地文件路径。"],
    ["check_update", () => preview.check_update(), "App updates are available in the desktop app.", "App updates are available in the desktop app."],
    ["download_update", () => preview.download_update(() => undefined), "App updates are available in the desktop app.", "App updates are available in the desktop app."],
    ["install_update", () => preview.install_update(), "App updates are available in the desktop app.", "App updates are available in the desktop app."],
    ["restart_after_update", () => preview.restart_after_update(), "App updates are available in the desktop app.", "App updates are available in the desktop app."],
  ])("%s refuses in both languages", async (_name, call, en, zh) => {
    const refusal: unknown = await call().then(() => null, (error: unknown) => error);
    expect(refusal).toBeInstanceOf(Refusal);
    expect((refusal as Refusal).texts).toEqual({ en, zh });
    expect((refusal as Refusal).message).toBe(en);
  });

  it("gives substitutes where the preview has them", async () => {
    await expect(preview.list_fonts()).resolves.toEqual([
      "Arial", "Georgia", "Helvetica Neue", "Hiragino Sans GB", "Menlo", "PingFang SC", "Times New Roman",
    ]);
    await expect(preview.probe_executable("./bin/codex")).resolves.toEqual({
      found: false, path: "./bin/codex", version: "", error: "Detect local runtimes in the desktop app.",
    });
  });

  it("counts the stored preview text in UTF-8 bytes", async () => {
    localStorage.removeItem("veltrane.preview.v1");
    await expect(preview.read_storage_info()).resolves.toEqual({ path: "Browser preview storage", bytes: 0 });
    localStorage.setItem("veltrane.preview.v1", '"é"');
    await expect(preview.read_storage_info()).resolves.toEqual({ path: "Browser preview storage", bytes: 4 });
    localStorage.removeItem("veltrane.preview.v1");
  });

  describe("downloads", () => {
    const saved: Array<{ name: string; url: string; blob: Blob; link: HTMLAnchorElement }> = [];
    const revoke = vi.fn();
    beforeEach(() => {
      vi.useFakeTimers();
      saved.length = 0;
      revoke.mockReset();
      let next = 0;
      const blobs = new Map<string, Blob>();
      // jsdom has no object URLs.
      Object.assign(URL, {
        createObjectURL: vi.fn((blob: Blob) => {
          const url = `blob:test/${++next}`;
          blobs.set(url, blob);
          return url;
        }),
        revokeObjectURL: revoke,
      });
      vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
        saved.push({ name: this.download, url: this.href, blob: blobs.get(this.href)!, link: this });
      });
    });
    afterEach(() => {
      vi.useRealTimers();
      vi.restoreAllMocks();
      Reflect.deleteProperty(URL, "createObjectURL");
      Reflect.deleteProperty(URL, "revokeObjectURL");
    });

    it("exports a task as indented JSON and revokes its address a second later", async () => {
      const task = { id: "task-1", title: "é" };
      await expect(preview.export_task_record(task)).resolves.toBe("veltrane-task-1.json");
      expect(saved.map(({ name, url }) => [name, url])).toEqual([["veltrane-task-1.json", "blob:test/1"]]);
      expect(saved[0].blob.type).toBe("application/json");
      vi.advanceTimersByTime(999);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(revoke).toHaveBeenCalledWith("blob:test/1");
      expect(document.querySelectorAll("a")).toHaveLength(0);
      vi.useRealTimers();
      expect(await blob_text(saved[0].blob)).toBe(JSON.stringify(task, null, 2));
    });

    it("saves an artifact as UTF-8 text under its name", async () => {
      await expect(preview.save_artifact_file("notes.md", "# Notes")).resolves.toBe("notes.md");
      expect(saved[0].name).toBe("notes.md");
      expect(saved[0].blob.type).toBe("text/plain;charset=utf-8");
    });

    it("opens a web link in a new tab that cannot reach back", async () => {
      await preview.open_web_link("HTTPS://EXAMPLE.COM");
      expect(saved).toHaveLength(1);
      const opened = saved[0].link;
      expect([opened.href, opened.target, opened.rel]).toEqual(["https://example.com/", "_blank", "noopener noreferrer"]);
    });
  });
});

describe("send_native_notification", () => {
  const note = { title: "Task completed", body: "Write docs" };
  const notify = { command: "plugin:notification|notify", args: { options: note } };
  const query = { command: "plugin:notification|is_permission_granted", args: {} };
  let ipc: FakeNativeIpc;
  let wrappers: typeof preview;
  let ask: ReturnType<typeof vi.fn>;
  const with_web_permission = (permission: NotificationPermission | null, answer: NotificationPermission = "denied") => {
    ask = vi.fn(async () => answer);
    vi.stubGlobal("Notification", permission === null ? undefined : { permission, requestPermission: ask });
  };
  beforeEach(async () => {
    ipc = new FakeNativeIpc().answer("plugin:notification|notify", null);
    wrappers = await in_native_shell(ipc, () => import("./commands"));
  });
  afterEach(() => vi.unstubAllGlobals());

  // The web view's permission, the native answer while it is undecided, and what is called.
  it.each<[string, NotificationPermission | null, boolean, unknown[]]>([
    ["granted in the web view", "granted", false, [notify]],
    ["undecided, granted natively", "default", true, [query, notify]],
    ["no Notification API, granted natively", null, true, [query, notify]],
    ["undecided, refused natively and then in the web view", "default", false, [query]],
    ["declined in the web view", "denied", true, []],
  ])("%s", async (_name, web, native, calls) => {
    with_web_permission(web);
    ipc.answer("plugin:notification|is_permission_granted", native);
    await wrappers.send_native_notification(note);
    expect(ipc.calls).toEqual(calls);
  });

  it("asks the web view once per page session and shares a pending check", async () => {
    with_web_permission("denied", "granted");
    await Promise.all([wrappers.send_native_notification(note), wrappers.send_native_notification(note)]);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(ipc.calls).toEqual([notify, notify]);
    with_web_permission("denied", "denied");
    await wrappers.send_native_notification(note);
    expect(ask).not.toHaveBeenCalled();
    expect(ipc.calls).toHaveLength(2);
  });

  it("does nothing in the browser preview", async () => {
    with_web_permission("granted");
    await expect(preview.send_native_notification(note)).resolves.toBeUndefined();
  });
});
