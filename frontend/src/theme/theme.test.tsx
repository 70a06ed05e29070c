import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import palettes from "./palettes.css?raw";
import transition from "./theme_transition.css?raw";
import { register_colour_tokens } from "./colour_tokens";
import { duration_ms, normalize_theme, resolve_theme } from "./theme";
import { use_theme } from "./use_theme";

const root = document.documentElement;

// A system appearance the test can switch.
function fake_system(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return (next: boolean) => {
    dark = next;
    listeners.forEach((listener) => listener());
  };
}

beforeEach(() => {
  root.style.setProperty("--background", "#193549");
  root.style.setProperty("--motion-theme-duration", "0.2s");
  document.head.innerHTML = '<meta name="theme-color" content="#191a1a">';
});
afterEach(() => {
  root.removeAttribute("style");
  leave_native_shell();
});

function Themed({ theme, sync, use = use_theme }: { theme: unknown; sync: boolean; use?: typeof use_theme }) {
  use(theme, sync);
  return null;
}

describe("theme settings", () => {
  it.each<[unknown, boolean, string, string]>([
    ["dark", false, "dark", "dark"],
    ["light", true, "light", "light"],
    ["cobalt2", false, "cobalt2", "cobalt2"],
    ["system", true, "system", "dark"],
    ["system", false, "system", "light"],
    ["DARK", false, "system", "light"],
    ["Cobalt2", true, "system", "dark"],
    [undefined, true, "system", "dark"],
  ])("%j with a dark system %s is %s, resolved %s", (value, dark, setting, resolved) => {
    expect(normalize_theme(value)).toBe(setting);
    expect(resolve_theme(normalize_theme(value), dark)).toBe(resolved);
  });

  it.each([["0.2s", 200], ["150ms", 150], ["0s", 0], [".5s", 500], ["", 0], ["fast", 0]])("%j lasts %i ms", (text, ms) => {
    expect(duration_ms(text)).toBe(ms);
  });

  it("has three palettes of the same 56 tokens", () => {
    const blocks = [...palettes.matchAll(/data-theme="(\w+)"\]\s*\{([^}]*)\}/g)].map(([, name, body]) => [
      name,
      [...body.matchAll(/--([\w-]+):/g)].map((match) => match[1]),
    ]);
    expect(blocks.map(([name]) => name)).toEqual(["dark", "light", "cobalt2"]);
    for (const [, tokens] of blocks) {
      expect(tokens).toHaveLength(56);
      expect(tokens).toEqual(blocks[0][1]);
    }
  });
});

describe("applying a theme", () => {
  it("marks the root and takes the theme colour from the palette", () => {
    fake_system(false);
    const view = render(<Themed theme="cobalt2" sync={false} />);
    expect([root.dataset.theme, root.dataset.themePreference, root.classList.contains("dark"), root.style.colorScheme]).toEqual([
      "cobalt2", "cobalt2", true, "dark",
    ]);
    expect(document.querySelector('meta[name="theme-color"]')?.getAttribute("content")).toBe("#193549");
    view.rerender(<Themed theme="bogus" sync={false} />);
    expect([root.dataset.theme, root.dataset.themePreference, root.classList.contains("dark")]).toEqual(["light", "system", false]);
    view.unmount();
    expect([root.dataset.theme, root.classList.contains("dark")]).toEqual([undefined, false]);
  });

  it("follows the system appearance while the setting is system", () => {
    const switch_system = fake_system(false);
    const view = render(<Themed theme="system" sync={false} />);
    expect(root.dataset.theme).toBe("light");
    vi.useFakeTimers();
    switch_system(true);
    view.rerender(<Themed theme="system" sync={false} />);
    expect(root.dataset.theme).toBe("dark");
    vi.useRealTimers();
    view.unmount();
  });

  it.each([["0.2s", true], ["0s", false]])("a change with the duration %s marks the change: %s", (duration, marked) => {
    vi.useFakeTimers();
    fake_system(true);
    root.style.setProperty("--motion-theme-duration", duration);
    const view = render(<Themed theme="dark" sync={true} />);
    expect(root.classList.contains("theme-changing")).toBe(false);
    // Marked no later than the new palette is applied, or no colour would ease.
    const changes = new MutationObserver(() => undefined);
    changes.observe(root, { attributes: true, attributeFilter: ["class", "data-theme"] });
    view.rerender(<Themed theme="light" sync={true} />);
    expect(root.classList.contains("theme-changing")).toBe(marked);
    const order = changes.takeRecords().map((record) => record.attributeName);
    changes.disconnect();
    if (marked) expect(order.indexOf("class")).toBeLessThan(order.indexOf("data-theme"));
    vi.advanceTimersByTime(200);
    expect(root.classList.contains("theme-changing")).toBe(false);
    vi.useRealTimers();
    view.unmount();
  });
});

describe("the colours easing into a new palette", () => {
  // The root's tokens carry the transition: a colour token that is not
  // registered would jump, and a shadow registered as a colour would vanish.
  it("registers every colour token of the palettes as a colour that transitions, and no shadow", () => {
    const dark = /data-theme="dark"\]\s*\{([^}]*)\}/.exec(palettes)?.[1] ?? "";
    const tokens = [...dark.matchAll(/--([\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [name, value.trim()] as const);
    const registerProperty = vi.fn<(definition: PropertyDefinition) => void>();
    vi.stubGlobal("CSS", { registerProperty });
    register_colour_tokens(root);
    vi.unstubAllGlobals();
    const registered = registerProperty.mock.calls.map(([definition]) => definition.syntax === "<color>" && definition.name.slice(2));
    const eased = root.style.getPropertyValue("--eased-colour-tokens").split(",").map((name) => name.trim().slice(2));
    root.style.removeProperty("--eased-colour-tokens");
    const colours = tokens.filter(([name]) => !name.startsWith("shadow-")).map(([name]) => name);
    expect(tokens.filter(([name]) => name.startsWith("shadow-")).map(([, value]) => /^-?\d/.test(value))).toEqual([true, true, true]);
    expect([registered, eased]).toEqual([colours, colours]);
    expect(/transition-property:\s*var\(--eased-colour-tokens\);/.test(transition)).toBe(true);
  });

  it("comes with no cross-fade of the page, where the browser has one", () => {
    fake_system(true);
    const cross_fade = vi.fn();
    document.startViewTransition = cross_fade;
    const view = render(<Themed theme="dark" sync={true} />);
    view.rerender(<Themed theme="light" sync={true} />);
    expect([root.dataset.theme, root.classList.contains("theme-changing"), cross_fade.mock.calls.length]).toEqual(["light", true, 0]);
    view.unmount();
    Reflect.deleteProperty(document, "startViewTransition");
  });
});

describe("the window's own theme", () => {
  it("follows in order, even when the first request is slow", async () => {
    fake_system(false);
    const ipc = new FakeNativeIpc().answer("plugin:window|set_theme", null);
    const slow = ipc.defer("plugin:window|set_theme");
    const { use_theme: desktop_use_theme } = await in_native_shell(ipc, () => import("./use_theme"));
    const view = render(<Themed theme="cobalt2" sync={true} use={desktop_use_theme} />);
    view.rerender(<Themed theme="system" sync={true} use={desktop_use_theme} />);
    await slow.called;
    expect(ipc.calls_of("plugin:window|set_theme")).toEqual([{ theme: "dark" }]);
    slow.resolve(null);
    await vi.waitFor(() => expect(ipc.calls_of("plugin:window|set_theme")).toEqual([{ theme: "dark" }, { theme: null }]));
    view.unmount();
  });

  it("only logs a failure", async () => {
    fake_system(true);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const ipc = new FakeNativeIpc().reject("plugin:window|set_theme", "Command plugin:window|set_theme not allowed by ACL");
    const { use_theme: desktop_use_theme } = await in_native_shell(ipc, () => import("./use_theme"));
    const view = render(<Themed theme="light" sync={true} use={desktop_use_theme} />);
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith("Could not synchronize the native window theme:", "Command plugin:window|set_theme not allowed by ACL"),
    );
    expect(root.dataset.theme).toBe("light");
    view.unmount();
    logged.mockRestore();
  });

  it("is left alone before the workspace has loaded", async () => {
    fake_system(true);
    const ipc = new FakeNativeIpc().answer("plugin:window|set_theme", null);
    const { use_theme: desktop_use_theme } = await in_native_shell(ipc, () => import("./use_theme"));
    render(<Themed theme="dark" sync={false} use={desktop_use_theme} />).unmount();
    expect(ipc.calls).toEqual([]);
  });
});
