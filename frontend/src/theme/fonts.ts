// The interface font: a family name from the settings, made safe to put into
// a CSS font list.
export const default_font_stack = 'Inter, -apple-system, BlinkMacSystemFont, "PingFang SC", "Microsoft YaHei", sans-serif';

// At most 200 characters and no control characters, trimmed; anything else
// gives the empty text.
export function sanitize_font_name(value: unknown): string {
  if (typeof value !== "string" || [...value].length > 200 || /[\u0000-\u001f\u007f]/.test(value)) return "";
  return value.trim();
}

export function font_stack(name: unknown): string {
  const family = sanitize_font_name(name);
  if (family === "") return default_font_stack;
  return `"${family.replace(/[\\"]/g, (c) => "\\" + c)}", ${default_font_stack}`;
}

export function apply_font(name: unknown, root = document.documentElement): void {
  root.style.setProperty("--app-font-sans", font_stack(name));
}

export function clear_font(root = document.documentElement): void {
  root.style.removeProperty("--app-font-sans");
}

// The settings page's font list: sanitised names without empties or
// repeats, in locale order, with the current font first when it is missing.
export function font_choices(names: readonly unknown[], current: unknown): string[] {
  const unique = [...new Set(names.map(sanitize_font_name).filter((name) => name !== ""))];
  unique.sort((left, right) => left.localeCompare(right));
  const chosen = sanitize_font_name(current);
  return chosen !== "" && !unique.includes(chosen) ? [chosen, ...unique] : unique;
}
