// Wall clocks in IANA time zones, from the platform's own zone data: the
// calendar date and time an instant shows in a zone, and the instant at
// which a zone's clock reads a given date and hour. No date library: one
// formatter per zone, kept for the life of the page.
//
// Calendar dates are handled as texts read back through an ISO round trip;
// Date.UTC is never used, since it maps the years 0 to 99 to 1900 to 1999.

import { is_calendar_date } from "../tasks/deadline";

export interface WallClock {
  readonly year: number;
  readonly month: number;
  readonly day: number;
  readonly hour: number;
  readonly minute: number;
  readonly second: number;
}

const DAY_MS = 86_400_000;
const formatters = new Map<string, Intl.DateTimeFormat | null>();

// The zone's formatter; null for a zone the platform does not accept.
function formatter_for(zone: string): Intl.DateTimeFormat | null {
  let format = formatters.get(zone);
  if (format === undefined) {
    try {
      format = new Intl.DateTimeFormat("en-US", {
        timeZone: zone,
        calendar: "gregory",
        numberingSystem: "latn",
        hourCycle: "h23",
        era: "short",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      format = null;
    }
    formatters.set(zone, format);
  }
  return format;
}

export function is_known_time_zone(zone: unknown): zone is string {
  return typeof zone === "string" && zone !== "" && formatter_for(zone) !== null;
}

// The zone the system reports, or "UTC" when the platform refuses it (without
// TZ and /etc/localtime it may report one it cannot format, "Etc/Unknown").
export function system_time_zone(): string {
  const zone = new Intl.DateTimeFormat().resolvedOptions().timeZone;
  return is_known_time_zone(zone) ? zone : "UTC";
}

// The wall clock of an instant (epoch milliseconds) in a zone the platform accepts.
export function wall_clock(instant: number, zone: string): WallClock {
  const format = formatter_for(zone);
  if (format === null) throw new RangeError(`Unknown time zone: ${zone}`);
  const fields = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  let before_christ = false;
  for (const part of format.formatToParts(instant)) {
    if (part.type === "era") before_christ = part.value === "BC";
    else if (part.type in fields) fields[part.type as keyof typeof fields] = Number(part.value);
  }
  // Proleptic Gregorian years before year 1 count 1 BC as year 0.
  if (before_christ) fields.year = 1 - fields.year;
  return fields;
}

function pad(value: number, width: number): string {
  const text = String(Math.abs(value)).padStart(width, "0");
  if (value < 0) return `-${text.padStart(6, "0")}`;
  return value > 9999 ? `+${text.padStart(6, "0")}` : text;
}

// "YYYY-MM-DD" of a wall clock.
export function wall_date(clock: WallClock): string {
  return `${pad(clock.year, 4)}-${pad(clock.month, 2)}-${pad(clock.day, 2)}`;
}

// The wall clock read as if it were UTC, in epoch milliseconds.
function as_utc(clock: WallClock): number {
  return Date.parse(`${wall_date(clock)}T${pad(clock.hour, 2)}:${pad(clock.minute, 2)}:${pad(clock.second, 2)}.000Z`);
}

// A calendar date moved by whole days.
export function add_days(date: string, days: number): string {
  return new Date(Date.parse(`${date}T00:00:00.000Z`) + days * DAY_MS).toISOString().slice(0, 10);
}

// 0 = Sunday.
export function weekday_of(date: string): number {
  return new Date(`${date}T00:00:00.000Z`).getUTCDay();
}

// The instant (ISO 8601 UTC text) at which the zone's clock reads the date
// at the hour. An hour the zone repeats gives its first occurrence; an hour it
// skips gives the first instant after the gap. Results are kept: the weekly
// tick asks for the same periods every 30 seconds.
const instants = new Map<string, string>();

export function zoned_hour_instant(date: string, hour: number, zone: string): string {
  const key = `${zone}\u0000${date}\u0000${hour}`;
  const known = instants.get(key);
  if (known !== undefined) return known;
  if (!is_calendar_date(date) || !Number.isInteger(hour) || hour < 0 || hour > 23) {
    throw new RangeError(`Not a calendar date and hour: ${date} ${hour}`);
  }
  const target = Date.parse(`${date}T${pad(hour, 2)}:00:00.000Z`);
  const offsets = new Set<number>();
  for (const probe of [target - DAY_MS, target, target + DAY_MS]) offsets.add(as_utc(wall_clock(probe, zone)) - probe);
  const candidates = [...offsets].map((offset) => target - offset).sort((left, right) => left - right);
  const shown = candidates.map((candidate) => as_utc(wall_clock(candidate, zone)));
  let chosen = candidates.findIndex((_, index) => shown[index] === target);
  if (chosen < 0) {
    for (let index = 0; index < candidates.length; index += 1) {
      if (shown[index] > target && (chosen < 0 || shown[index] < shown[chosen])) chosen = index;
    }
  }
  const instant = new Date(candidates[Math.max(chosen, 0)]).toISOString();
  if (instants.size >= 4096) instants.clear();
  instants.set(key, instant);
  return instant;
}
