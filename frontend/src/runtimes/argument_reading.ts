// Reading launch arguments the way the agent tools do: an argument's name,
// short options with their value glued on, configuration overrides.

// An argument's name is its text before the first "=".
export function argument_name(arg: string): string {
  const at = arg.indexOf("=");
  return at < 0 ? arg : arg.slice(0, at);
}

// A short option with its value glued on, as in -sread-only.
export function is_glued(arg: string, options: readonly string[]): boolean {
  return arg.length > 2 && !arg.startsWith("--") && options.includes(arg.slice(0, 2));
}


// The key a configuration override at `index` sets (-c KEY=V, --config KEY=V,
// --config=KEY=V, -cKEY=V), trimmed and without quote characters, with the
// number of arguments it spans; nothing for other arguments.
export function config_key(args: readonly string[], index: number): { key: string; span: number } | undefined {
  const arg = args[index];
  let value: string | undefined;
  let span = 1;
  if (arg === "-c" || arg === "--config") {
    value = args[index + 1];
    span = 2;
  } else if (arg.startsWith("--config=")) value = arg.slice("--config=".length);
  else if (is_glued(arg, ["-c"])) value = arg.slice(2).replace(/^=/, "");
  if (value === undefined) return undefined;
  return { key: argument_name(value).trim().replace(/["'`]/g, ""), span };
}

export function key_among(key: string, keys: readonly string[]): boolean {
  return keys.some((candidate) => key === candidate || key.startsWith(`${candidate}.`));
}

// What an override names when it is a configuration key rather than a flag.
export const PERMISSION_SETTING = "--config (permission-related setting)";
export const REASONING_SETTING = "--config (model or reasoning level)";
