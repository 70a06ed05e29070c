// A duration as a clock: "mm:ss" below an hour, "h:mm:ss" from an hour on.

const two = (value: number) => String(value).padStart(2, "0");

export function format_elapsed(milliseconds: number): string {
  const seconds = Math.max(0, Math.floor(milliseconds / 1000)) || 0;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${two(minutes)}:${two(seconds % 60)}`;
  return `${Math.floor(minutes / 60)}:${two(minutes % 60)}:${two(seconds % 60)}`;
}
