// A size in bytes as a person reads it: whole bytes below 1024, else KiB
// below 1048576, else MiB, with one decimal.
export function byte_size_text(bytes: number): string {
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / 1048576).toFixed(1)} MiB`;
}
