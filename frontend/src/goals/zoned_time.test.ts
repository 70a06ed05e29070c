// @vitest-environment node
// Local hours in time zones, checked against Temporal's "compatible"
// disambiguation (the polyfill, for tests only) over every zone the platform
// knows, and the named cases of the weekly review.
import { Temporal } from "@js-temporal/polyfill";
import { describe, expect, it, vi } from "vitest";
import { add_days, is_known_time_zone, system_time_zone, wall_clock, zoned_hour_instant } from "./zoned_time";

function oracle(date: string, hour: number, zone: string): string {
  const [year, month, day] = date.split("-").map(Number);
  const at = Temporal.ZonedDateTime.from({ timeZone: zone, year, month, day, hour }, { disambiguation: "compatible" });
  return new Date(at.epochMilliseconds).toISOString();
}

// Dates and hours of one zone worth checking: around each of its next four
// clock changes from 2024 on (the hour before, of and after the change, and
// midnight), plus a winter and a summer day.
function samples(zone: string): [string, number][] {
  const found: [string, number][] = [];
  for (const date of ["2025-01-15", "2025-07-15"]) for (const hour of [0, 9, 23]) found.push([date, hour]);
  let at: Temporal.ZonedDateTime | null = Temporal.ZonedDateTime.from({ timeZone: zone, year: 2024, month: 1, day: 1 });
  for (let count = 0; count < 4 && at !== null; count += 1) {
    at = at.getTimeZoneTransition("next");
    if (at === null) break;
    // The wall clock just before the change names the hour that moves.
    const before = at.subtract({ nanoseconds: 1 });
    const date = before.toPlainDate().toString();
    for (const hour of new Set([0, Math.max(before.hour - 1, 0), before.hour, Math.min(before.hour + 1, 23)])) found.push([date, hour]);
  }
  return found;
}

describe("zoned_hour_instant", () => {
  it("agrees with Temporal's compatible disambiguation in every zone", () => {
    const zones = Intl.supportedValuesOf("timeZone");
    expect(zones.length).toBeGreaterThan(300);
    const differences: string[] = [];
    for (const zone of zones) {
      for (const [date, hour] of samples(zone)) {
        const ours = zoned_hour_instant(date, hour, zone);
        const theirs = oracle(date, hour, zone);
        if (ours !== theirs) differences.push(`${zone} ${date} ${hour}: ${ours} vs ${theirs}`);
      }
    }
    expect(differences).toEqual([]);
    // Some 10,000 samples: room for a machine busy with other builds.
  }, 120_000);

  it.each<[string, string, number, string, string]>([
    ["a plain hour", "Europe/Berlin", 9, "2025-03-03", "2025-03-03T08:00:00.000Z"],
    ["an hour skipped at midnight: the first instant after the gap", "America/Sao_Paulo", 0, "2018-11-04", "2018-11-04T03:00:00.000Z"],
    ["an hour skipped in spring", "Europe/Berlin", 2, "2025-03-30", "2025-03-30T01:00:00.000Z"],
    ["a repeated hour: its first occurrence", "Europe/Berlin", 2, "2025-10-26", "2025-10-26T00:00:00.000Z"],
    ["a half-hour zone", "Asia/Kolkata", 9, "2025-03-03", "2025-03-03T03:30:00.000Z"],
    ["a zone a quarter off the hour, in its summer", "Pacific/Chatham", 9, "2025-01-06", "2025-01-05T19:15:00.000Z"],
    ["a half-hour change of clocks: 02:00 is skipped to 02:30", "Australia/Lord_Howe", 2, "2025-10-05", "2025-10-04T15:30:00.000Z"],
    ["a half-hour change of clocks back: 01:00 comes before the repeated half hour", "Australia/Lord_Howe", 1, "2025-04-06", "2025-04-05T14:00:00.000Z"],
    ["a whole skipped day", "Pacific/Apia", 9, "2011-12-30", "2011-12-30T19:00:00.000Z"],
    ["a year below 100 stays in that century", "UTC", 0, "0099-12-31", "0099-12-31T00:00:00.000Z"],
  ])("%s (%s %i on %s)", (_name, zone, hour, date, expected) => {
    expect(zoned_hour_instant(date, hour, zone)).toBe(expected);
    expect(expected).toBe(oracle(date, hour, zone));
  });

  it("reads wall clocks on a 0-23 hour cycle and moves dates by whole days", () => {
    expect(wall_clock(Date.parse("2025-03-02T23:00:00.000Z"), "Europe/Berlin")).toEqual({ year: 2025, month: 3, day: 3, hour: 0, minute: 0, second: 0 });
    expect([add_days("2025-03-03", -7), add_days("2024-03-01", -1), add_days("0050-01-01", -1)]).toEqual(["2025-02-24", "2024-02-29", "0049-12-31"]);
  });

  it("refuses unknown zones and falls back to UTC for a system zone it cannot use", () => {
    expect([is_known_time_zone("Europe/Berlin"), is_known_time_zone("Etc/Unknown"), is_known_time_zone(""), is_known_time_zone(3)])
      .toEqual([true, false, false, false]);
    expect(is_known_time_zone(system_time_zone())).toBe(true);
    const unknown = { ...new Intl.DateTimeFormat().resolvedOptions(), timeZone: "Etc/Unknown" };
    const spy = vi.spyOn(Intl.DateTimeFormat.prototype, "resolvedOptions").mockReturnValue(unknown);
    try {
      expect(system_time_zone()).toBe("UTC");
    } finally {
      spy.mockRestore();
    }
  });
});
