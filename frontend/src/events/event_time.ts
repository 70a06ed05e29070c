// Times of events and messages as numbers for ordering; a text that does not
// parse counts as 0. Parsed texts are remembered: the same few thousand times
// are compared again on every live event.

const parsed_times = new Map<string, number>();
const REMEMBERED_TIMES = 65_536;

export function event_time(text: string | undefined): number {
  if (text === undefined) return 0;
  let time = parsed_times.get(text);
  if (time === undefined) {
    time = Date.parse(text);
    if (Number.isNaN(time)) time = 0;
    if (parsed_times.size >= REMEMBERED_TIMES) parsed_times.clear();
    parsed_times.set(text, time);
  }
  return time;
}

// A time as the engine writes one (`toISOString`), with a day every month has:
// such texts always parse, and their text order is their time order, so two
// of them are compared without parsing either.
const PLAIN_TIME = /^[1-9]\d{3}-(?:0[1-9]|1[0-2])-(?:0[1-9]|1\d|2[0-8])T(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3}Z$/;

// Negative, zero or positive as `event_time(a) - event_time(b)` is.
export function compare_times(a: string | undefined, b: string | undefined): number {
  if (a !== undefined && b !== undefined && PLAIN_TIME.test(a) && PLAIN_TIME.test(b)) return a < b ? -1 : a > b ? 1 : 0;
  return event_time(a) - event_time(b);
}
