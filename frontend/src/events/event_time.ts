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
