// The bounds every list of a permission profile keeps, as the native side
// checks them.

const MAX_ITEMS = 128;
const MAX_BYTES = 4096;
const encoder = new TextEncoder();

// At most 128 texts of at most 4096 bytes in UTF-8 each, none with a NUL.
export function bounded_text_list(value: unknown): value is readonly string[] {
  if (!Array.isArray(value) || value.length > MAX_ITEMS) return false;
  return (value as unknown[]).every((item) =>
    typeof item === "string" && !item.includes("\0")
    // Three bytes per unit at most: only long texts need counting.
    && (item.length * 3 <= MAX_BYTES || encoder.encode(item).length <= MAX_BYTES));
}

export function is_absolute_path_list(value: unknown): value is readonly string[] {
  return bounded_text_list(value) && value.every((path) => path.startsWith("/") && path === path.trim());
}

export function is_tool_rule_list(value: unknown): boolean {
  return bounded_text_list(value) && value.every((rule) => rule.trim() !== "" && !rule.startsWith("-") && !/[\r\n]/.test(rule));
}
