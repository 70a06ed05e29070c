// The background image behind the whole window: read once per image and
// retry, decoded before it shows, and its two opacities on the root.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { failure_message } from "../i18n/language";
import { read_background_image_url } from "../shell/background_images";
import { image_too_large_texts, MAX_DRAWN_PIXELS } from "../shell/image_size";
import type { NamedPath } from "../shell/native_records";
import { Refusal } from "../text/both_texts";
import "./background.css";

export const DEFAULT_IMAGE_OPACITY = 100;
export const DEFAULT_SURFACE_OPACITY = 85;
// How long the root says the opacities are being adjusted after a change.
export const ADJUSTING_MILLISECONDS = 250;

// A finite number within 0..100, else the default.
export function clamp_percent(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : fallback;
}

export interface BackgroundSettings {
  readonly backgroundImage?: NamedPath;
  readonly backgroundImageOpacity?: unknown;
  readonly backgroundSurfaceOpacity?: unknown;
}

export interface BackgroundState {
  readonly src: string | null;
  readonly loading: boolean;
  readonly error: string | null;
  readonly retry: () => void;
}

const UNDECODABLE = new Refusal({
  zh: "背景图片无法解码。请选择其他图片或重试。",
  en: "Background image could not be decoded. Choose another image or retry.",
});

// Object URLs (the browser preview's) are the page's to release.
const release = (url: string) => {
  if (url.startsWith("blob:")) URL.revokeObjectURL(url);
};

// Settles once the image has loaded: its size is known then, while its
// pixels are made only when it is decoded or drawn.
function loaded(image: HTMLImageElement): Promise<void> {
  if (image.complete && image.naturalWidth > 0) return Promise.resolve();
  return new Promise((resolve, reject) => {
    image.addEventListener("load", () => resolve(), { once: true });
    image.addEventListener("error", () => reject(UNDECODABLE), { once: true });
  });
}

// The page has no bytes of the background to read its header from, so the
// size the engine read from it is checked before the pixels are made: a
// small file can declare gigabytes of them.
async function decoded(url: string): Promise<void> {
  const image = new Image();
  image.src = url;
  await loaded(image);
  const size = { width: image.naturalWidth, height: image.naturalHeight };
  if (size.width * size.height > MAX_DRAWN_PIXELS) throw new Refusal(image_too_large_texts(size));
  try {
    await image.decode();
  } catch {
    throw UNDECODABLE;
  }
}

interface Result {
  readonly key: string;
  readonly src?: string;
  readonly error?: unknown;
}

export function use_background(settings: BackgroundSettings, read = read_background_image_url): BackgroundState {
  const image = settings.backgroundImage;
  const path = typeof image?.path === "string" && image.path !== "" ? image.path : null;
  const [retries, set_retries] = useState(0);
  const key = path === null ? null : `${retries}\n${path}`;
  const [result, set_result] = useState<Result | null>(null);
  const shown = useRef(image);
  shown.current = image;

  // A result belongs to its key alone: a load whose key was replaced is
  // dropped and its URL released.
  useEffect(() => {
    if (key === null || shown.current === undefined) return;
    let live = true;
    let url: string | null = null;
    read(shown.current).then(async (src) => {
      if (!live) {
        release(src);
        return;
      }
      url = src;
      await decoded(src);
      if (live) set_result({ key, src });
    }).catch((error: unknown) => {
      if (live) set_result({ key, error });
    });
    return () => {
      live = false;
      if (url !== null) release(url);
    };
  }, [key, read]);

  const own = result !== null && result.key === key ? result : null;
  const src = own?.src ?? null;
  const image_opacity = clamp_percent(settings.backgroundImageOpacity, DEFAULT_IMAGE_OPACITY);
  const surface_opacity = clamp_percent(settings.backgroundSurfaceOpacity, DEFAULT_SURFACE_OPACITY);

  useLayoutEffect(() => {
    if (src === null) return;
    const root = document.documentElement;
    root.dataset.appBackground = "ready";
    root.style.setProperty("--app-background-image-opacity", `${image_opacity}%`);
    root.style.setProperty("--app-surface-opacity", `${surface_opacity}%`);
  }, [src, image_opacity, surface_opacity]);
  useLayoutEffect(() => {
    if (src === null) return;
    return () => {
      const root = document.documentElement;
      delete root.dataset.appBackground;
      root.classList.remove("background-adjusting");
      root.style.removeProperty("--app-background-image-opacity");
      root.style.removeProperty("--app-surface-opacity");
    };
  }, [src]);

  // A change of either opacity lets backgrounds follow at once for a moment.
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const root = document.documentElement;
    root.classList.add("background-adjusting");
    const timer = setTimeout(() => root.classList.remove("background-adjusting"), ADJUSTING_MILLISECONDS);
    return () => clearTimeout(timer);
  }, [image_opacity, surface_opacity]);

  const retry = useCallback(() => set_retries((count) => count + 1), []);
  return {
    src,
    loading: key !== null && own === null,
    error: own?.error === undefined ? null : failure_message(own.error),
    retry,
  };
}
