// Joins the class names that are set: a primitive's own and the caller's.
export function class_names(...names: readonly (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(" ");
}
