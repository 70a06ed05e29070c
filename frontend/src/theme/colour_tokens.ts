// A theme change eases the palette's colour tokens on the root alone: each
// token is registered as a colour, so it can transition, and every element
// follows through the variables it reads. The first frame after a change
// costs one style change of the page, where a cross-fade of snapshots first
// draws the whole window twice and transitions on every element compute a
// long conversation's styles several times over. The three shadow tokens
// are not colours and change at once (theme_transition.css eases the list
// named here).

// The colour tokens of every palette (palettes.css), in its order.
export const COLOUR_TOKENS = [
  "window-background", "background", "foreground", "foreground-secondary", "muted-foreground", "foreground-faint",
  "foreground-chat", "card", "secondary", "accent", "accent-foreground", "accent-muted-foreground",
  "accent-selected-border", "primary", "primary-foreground", "primary-key-hint", "sidebar", "surface-inset",
  "surface-subtle", "inspector-background", "code-background", "notice-background", "notice-foreground", "border",
  "border-strong", "border-soft", "border-accent", "ring", "ring-muted", "selection-background", "scrollbar-thumb",
  "status-success", "status-success-surface", "status-warning", "status-warning-surface", "destructive",
  "destructive-foreground", "destructive-surface", "member-secondary", "member-tertiary", "file-icon-orange",
  "file-icon-blue", "file-icon-purple", "file-icon-cyan", "file-icon-yellow", "file-icon-green", "file-icon-red",
  "foreground-contrast", "foreground-secondary-contrast", "muted-foreground-contrast", "border-contrast",
  "runtime-logo-surface", "overlay-scrim",
] as const;

// Registers the colour tokens as colours and names them as the root's eased
// properties; run once, before the page's first frame.
export function register_colour_tokens(root: HTMLElement = document.documentElement): void {
  for (const token of COLOUR_TOKENS) {
    try {
      CSS.registerProperty({ name: `--${token}`, syntax: "<color>", inherits: true, initialValue: "transparent" });
    } catch {
      // Registered already (the page's module loaded again), or an engine without registration: the token then jumps.
    }
  }
  root.style.setProperty("--eased-colour-tokens", COLOUR_TOKENS.map((token) => `--${token}`).join(", "));
}
