// Equality of two JSON values whatever the order of their object keys: the
// workspace compares stored settings with the defaults this way, and stored
// settings keep the key order of whichever version wrote them.

// The value's JSON text with the keys of every object sorted; undefined
// members are left out, as JSON.stringify leaves them out.
export function sorted_json(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map((element) => (element === undefined ? "null" : sorted_json(element))).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const record = value as Record<string, unknown>;
    const members = Object.keys(record).sort()
      .filter((key) => record[key] !== undefined)
      .map((key) => `${JSON.stringify(key)}:${sorted_json(record[key])}`);
    return `{${members.join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

export function deep_equal_sorted(left: unknown, right: unknown): boolean {
  return left === right || sorted_json(left) === sorted_json(right);
}
