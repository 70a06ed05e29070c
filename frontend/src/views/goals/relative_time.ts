import { pick_text, type Language } from "../../text/both_texts";
import { format_month_day_time } from "../../text/time";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
// How long ago something happened, and the goal views' times: month, day,
// hour and minute, two digits each on a 24-hour clock.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const formats = new Map<Language, Intl.DateTimeFormat>();

function month_day(language: Language): Intl.DateTimeFormat {
  let format = formats.get(language);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(language === "zh" ? "zh-CN" : "en-US", { month: "2-digit", day: "2-digit" });
    formats.set(language, format);
  }
  return format;
}

function instant(time: string | number | undefined): number | null {
  if (time === undefined || time === "") return null;
  const value = typeof time === "number" ? time : Date.parse(time);
  return Number.isFinite(value) ? value : null;
}

// Month, day, hour and minute; the empty text for no or an unreadable time.
export function format_goal_time(time: string | number | undefined, language: Language): string {
  const value = instant(time);
  return value === null ? "" : format_month_day_time(value, language);
}

// "—" for nothing; then "Just now", minutes, hours and days ago; older, the month and day.
export function relative_time(time: string | number | undefined, now: number, language: Language): string {
  const value = instant(time);
  if (value === null) return "—";
  const ago = Math.max(0, now - value);
  if (ago < MINUTE) return pick_text(T.just_now, language);
  const spaced = (count: number, unit: string) => `${count} ${unit}`;
  if (ago < HOUR) return spaced(Math.floor(ago / MINUTE), pick_text(T.minutes_ago, language));
  if (ago < DAY) return spaced(Math.floor(ago / HOUR), pick_text(T.hours_ago, language));
  if (ago < 7 * DAY) return spaced(Math.floor(ago / DAY), pick_text(T.days_ago, language));
  return month_day(language).format(value);
}
