// The background image's two wrappers. In the desktop application a chosen
// file is copied into app storage by the native side and read back through
// the asset scheme; in the browser preview the image is checked here and
// kept in the browser's own database, read back through an object URL.
import { BACKGROUND_MESSAGES, background_failure_texts, sniff_image_type } from "./background_codes";
import { read_bytes } from "./file_base64";
import { asset_url, invoke, is_native_shell } from "./native_bridge";
import type { NamedPath } from "./native_records";
import { Refusal, type BothTexts } from "../text/both_texts";

export const MAX_BACKGROUND_BYTES = 33_554_432;
export const BACKGROUND_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp", "ico", "tif", "tiff", "heic", "heif"];
// The preview's file input.
export const BACKGROUND_ACCEPT = BACKGROUND_EXTENSIONS.map((extension) => "." + extension).join(",");

export const PREVIEW_BACKGROUND_TEXTS = {
  unsupported: { zh: "该文件不是受支持的图片，或其内容已损坏。", en: "This file is not a supported image, or its contents are damaged." },
  undisplayable: {
    zh: "此应用无法显示该图片。请将其转换为 PNG、JPEG 或 WebP 后重试。",
    en: "This image cannot be displayed in this app. Convert it to PNG, JPEG, or WebP and try again.",
  },
  foreign: {
    zh: "此背景图片只能在保存它的应用或浏览器中读取。请重新选择图片。",
    en: "This background image can only be read in its original app or browser. Choose the image again.",
  },
  missing: {
    zh: "背景图片已丢失，浏览器存储可能已被清除。请重新选择图片。",
    en: "The background image is missing. Browser storage may have been cleared. Choose the image again.",
  },
  no_database: { zh: "此浏览器无法保存背景图片。请在桌面应用中设置。", en: "The browser cannot save background images. Set one in the desktop app." },
  open_failed: { zh: "无法打开背景图片存储。", en: "Could not open background image storage." },
  blocked: {
    zh: "背景图片存储正被另一个窗口使用。请关闭该窗口后重试。",
    en: "Background image storage is in use by another window. Close it and try again.",
  },
  write_failed: { zh: "无法保存背景图片，浏览器存储可能已满。", en: "Could not save the background image. Browser storage may be full." },
  read_failed: BACKGROUND_MESSAGES.image_read_failed,
} satisfies Record<string, BothTexts>;

const T = PREVIEW_BACKGROUND_TEXTS;
const fail = (texts: BothTexts): never => {
  throw new Refusal(texts);
};

// The shell's open dialog for one image file; none when cancelled.
export async function open_background_dialog(): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>("plugin:dialog|open", {
    options: Object.freeze({
      title: "Choose app background image",
      directory: false,
      multiple: false,
      filters: [{ name: "Images", extensions: BACKGROUND_EXTENSIONS }],
    }),
  });
  return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
}

// Stores a chosen image as the background: on the desktop a path from the
// dialog, copied into app storage by the native side; in the preview the
// file from the page's file input, checked and kept in browser storage.
export async function choose_background_image(source: string | File): Promise<NamedPath> {
  if (!is_native_shell || typeof source !== "string") {
    if (typeof source === "string") return fail(T.foreign);
    return store_preview_background(source);
  }
  try {
    return await invoke<NamedPath>("import_background_image", { path: source });
  } catch (error) {
    return fail(background_failure_texts(error));
  }
}

// An address the page can show the image from: the asset scheme's on the
// desktop, an object URL in the preview (the caller releases it).
export async function read_background_image_url(image: NamedPath): Promise<string> {
  if (!is_native_shell) return URL.createObjectURL(await read_preview_background(image.path));
  try {
    const found = await invoke<{ path: string }>("read_background_image", { path: image.path });
    return asset_url(found.path);
  } catch (error) {
    return fail(background_failure_texts(error));
  }
}

// The preview's store: one database, one object store of image blobs.
const DATABASE = "veltrane.appearance-images.v1";
const STORE = "images";
const KEY_PREFIX = "preview-background:";
const PREVIEW_KEY = /^preview-background:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function open_database(): Promise<IDBDatabase> {
  if (typeof indexedDB === "undefined" || indexedDB === null) return Promise.reject(new Refusal(T.no_database));
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(DATABASE, 1);
    } catch {
      reject(new Refusal(T.open_failed));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(new Refusal(T.open_failed));
    request.onblocked = () => reject(new Refusal(T.blocked));
  });
}

async function with_store<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest, failure: BothTexts): Promise<T> {
  const database = await open_database();
  try {
    return await new Promise<T>((resolve, reject) => {
      let result: T;
      try {
        const transaction = database.transaction(STORE, mode);
        const request = work(transaction.objectStore(STORE));
        request.onsuccess = () => (result = request.result as T);
        transaction.oncomplete = () => resolve(result);
        transaction.onerror = () => reject(new Refusal(failure));
        transaction.onabort = () => reject(new Refusal(failure));
      } catch {
        reject(new Refusal(failure));
      }
    });
  } finally {
    database.close();
  }
}

function check_size(size: number): void {
  if (size > MAX_BACKGROUND_BYTES) fail(BACKGROUND_MESSAGES.image_too_large);
  if (size === 0) fail(T.unsupported);
}

// The bytes, tested for size and kind, as a blob of the kind they announce.
async function checked_image(blob: Blob, read_failure: BothTexts): Promise<Blob> {
  check_size(blob.size);
  const bytes = new Uint8Array(await read_bytes(blob).catch(() => fail(read_failure)));
  check_size(bytes.length);
  const type = sniff_image_type(bytes.subarray(0, 16));
  if (type === null) fail(T.unsupported);
  return new Blob([bytes], { type: type! });
}

// Decoded once: an image with no size is no image.
async function check_decodes(blob: Blob): Promise<void> {
  const url = URL.createObjectURL(blob);
  try {
    const image = new Image();
    const loaded = new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Refusal(T.undisplayable));
    });
    image.src = url;
    await loaded;
    if (!(image.naturalWidth > 0 && image.naturalHeight > 0)) fail(T.unsupported);
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The file's last path segment without control characters, or a plain name.
function stored_name(name: string): string {
  const last = name.split(/[/\\]/).pop() ?? "";
  return last.replace(/[\u0000-\u001f\u007f]/g, "").trim() || "background-image";
}

interface StoredImage {
  readonly type: string;
  readonly bytes: ArrayBuffer;
}

async function store_preview_background(file: File): Promise<NamedPath> {
  const image = await checked_image(file, T.read_failed);
  await check_decodes(image);
  const key = KEY_PREFIX + crypto.randomUUID();
  // Kept as its bytes and type: WebKit's database refuses blobs in some sessions.
  const record: StoredImage = { type: image.type, bytes: await read_bytes(image) };
  await with_store<unknown>("readwrite", (store) => store.put(record, key), T.write_failed);
  return { name: stored_name(file.name), path: key };
}

async function read_preview_background(path: string): Promise<Blob> {
  if (!PREVIEW_KEY.test(path)) fail(T.foreign);
  const stored = await with_store<unknown>("readonly", (store) => store.get(path), T.read_failed);
  if (stored instanceof Blob) return checked_image(stored, T.read_failed);
  const record = stored as Partial<StoredImage> | undefined;
  if (!(record?.bytes instanceof ArrayBuffer)) return fail(T.missing);
  return checked_image(new Blob([record.bytes], { type: typeof record.type === "string" ? record.type : "" }), T.read_failed);
}
