import type { Language } from "./both_texts";
// Times of day as the interface shows them: 24-hour, two-digit hours,
// minutes and seconds, in the Chinese or the English form.

const formats = new Map<Language, Intl.DateTimeFormat>();

function format_for(language: Language): Intl.DateTimeFormat {
  let format = formats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language === "zh" ? "zh-CN" : "en-US", {
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      hourCycle: "h23",
    });
    formats.set(language, format);
  }
  return format;
}

// The local time of day of `time` (a Date, epoch milliseconds or a date
// text); an invalid time gives the empty text.
export function format_time(time: Date | number | string, language: Language): string {
  const date = time instanceof Date ? time : new Date(time);
  return Number.isNaN(date.getTime()) ? "" : format_for(language).format(date);
}

const dates = new Map<Language, Intl.DateTimeFormat>();

// Month, day, hour and minute, two digits each on a 24-hour clock, in the
// language's own order ("03/05, 14:07", "03/05 14:07"): one form for every
// time the page shows with its date. An invalid time gives the empty text.
export function format_month_day_time(time: Date | number | string, language: Language): string {
  let format = dates.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language === "zh" ? "zh-CN" : "en-US", {
      month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", hourCycle: "h23",
    });
    dates.set(language, format);
  }
  const date = time instanceof Date ? time : new Date(time);
  return Number.isNaN(date.getTime()) ? "" : format.format(date);
}
