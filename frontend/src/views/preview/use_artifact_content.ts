import { useCallback, useEffect, useRef, useState } from "react";
import type { TaskArtifact } from "../../artifacts";
import { failure_message } from "../../i18n/language";
import { use_language } from "../../i18n/LanguageProvider";
import { read_artifact_file } from "../../shell/commands";
import { normalize_web_link } from "../../shell/web_link";
import { format_time } from "../../text/time";
import { preview_mode, preview_view_key } from "./preview_model";
import { PREVIEW_TEXTS as T } from "./preview_texts";

export type PreviewView = "preview" | "source";

// What the preview holds for one view key; a new key starts afresh.
export interface PreviewContent {
  readonly key: string;
  // At most one of these four is set.
  readonly text: string | null;
  readonly image: string | null;
  readonly pdf_size: number | null;
  readonly refused_size: number | null;
  // The view key for which the person chose "Open anyway".
  readonly large_key: string | null;
  readonly loading: boolean;
  readonly load_error: string | null;
  readonly status: string | null;
  // Counts successful reads: a new read draws the image, frame or PDF anew.
  readonly revision: number;
  readonly view: PreviewView;
}

function fresh(key: string): PreviewContent {
  return {
    key, text: null, image: null, pdf_size: null, refused_size: null, large_key: null, loading: false,
    load_error: null, status: null, revision: 0, view: "preview",
  };
}

const EMPTY = { text: null, image: null, pdf_size: null, refused_size: null } as const;

export interface ArtifactContent {
  readonly content: PreviewContent;
  readonly reload: () => void;
  readonly open_anyway: () => void;
  readonly set_view: (view: PreviewView) => void;
  readonly set_status: (status: string | null) => void;
}

// Reads the artifact whenever it, the reload count, the large-file choice or
// the language changes; an answer for anything but the latest read is dropped.
export function use_artifact_content(artifact: TaskArtifact): ArtifactContent {
  const { language, pick_text: pick } = use_language();
  const key = preview_view_key(artifact);
  const [state, set_state] = useState<PreviewContent>(() => fresh(key));
  const [reloads, set_reloads] = useState(0);
  const shown = state.key === key ? state : fresh(key);
  if (state.key !== key) set_state(shown);
  // The view and reload count of the last read: the same view read again is a refresh.
  const last_read = useRef<{ key: string; reloads: number } | null>(null);
  const allow_large = shown.large_key === key;
  const { directory, path, content, url } = artifact;
  const mode = preview_mode(artifact);
  useEffect(() => {
    const update = (change: (current: PreviewContent) => Partial<PreviewContent>) =>
      set_state((current) => (current.key === key ? { ...current, ...change(current) } : current));
    update(() => ({ load_error: null, status: null }));
    if (mode === "web") {
      if (normalize_web_link(url) === null) update(() => ({ load_error: pick(T.invalid_link) }));
      return;
    }
    if (content !== undefined) {
      update(() => ({ ...EMPTY, text: content }));
      return;
    }
    if (path === undefined || path === "") return;
    const refresh = last_read.current?.key === key && last_read.current.reloads !== reloads;
    last_read.current = { key, reloads };
    const interest = { dropped: false };
    update(() => ({ loading: true }));
    read_artifact_file(directory, path, allow_large).then((answer) => {
      if (interest.dropped) return;
      if (answer.tooLarge === true) {
        update(() => ({ ...EMPTY, refused_size: answer.bytes, loading: false }));
        return;
      }
      update((current) => ({
        text: mode === "image" || mode === "pdf" ? null : answer.content ?? "",
        image: mode === "image" ? answer.imageDataUrl ?? null : null,
        pdf_size: mode === "pdf" ? answer.bytes : null,
        refused_size: null,
        revision: current.revision + 1,
        loading: false,
        status: refresh ? pick(T.refreshed) + format_time(new Date(), language) : null,
      }));
    }, (error: unknown) => {
      if (!interest.dropped) update(() => ({ load_error: failure_message(error, language), loading: false }));
    });
    return () => {
      interest.dropped = true;
    };
  }, [key, reloads, allow_large, language, pick, mode, url, content, directory, path]);
  const reload = useCallback(() => set_reloads((count) => count + 1), []);
  const open_anyway = useCallback(() => set_state((current) => ({ ...current, large_key: current.key })), []);
  const set_view = useCallback((view: PreviewView) => set_state((current) => ({ ...current, view })), []);
  const set_status = useCallback((status: string | null) => set_state((current) => ({ ...current, status })), []);
  return { content: shown, reload, open_anyway, set_view, set_status };
}
