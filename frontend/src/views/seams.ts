// Services the views take from the layers below, in one place while those
// layers are being built: the interface language, times of day and opening
// a web link in the system browser.
import { invoke, is_native_shell } from "../shell/native_bridge";
import { normalize_web_link } from "../markdown/web_link";

export interface BothTexts {
  readonly zh: string;
  readonly en: string;
}

export type PickText = (texts: BothTexts) => string;

const english: PickText = (texts) => texts.en;

export function usePickText(): PickText {
  return english;
}

export function format_time(time: string | number | Date): string {
  const date = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  return new Intl.DateTimeFormat("en-US", { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" }).format(date);
}

export async function open_web_link(text: string): Promise<void> {
  const link = normalize_web_link(text);
  if (link === null) throw new Error("Only HTTP or HTTPS links without login credentials can be opened.");
  if (!is_native_shell) {
    const opened = document.createElement("a");
    opened.href = link;
    opened.target = "_blank";
    opened.rel = "noopener noreferrer";
    opened.click();
    return;
  }
  await invoke("open_external_url", { url: link });
}
