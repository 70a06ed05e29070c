import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import type { RuntimeAdapter } from "../../state";
import { RuntimeLogo } from "./RuntimeLogo";

afterEach(cleanup);

// A known tool shows its letters; any other command-line tool a terminal's
// symbol, not a key of another desktop's keyboard.
test.each([
  ["codex", "codex", "Cx", false],
  ["claude-root", "claude", "Cl", false],
  ["writer", "generic", "", true],
  [undefined, undefined, "", true],
] as const)("the logo of %s (adapter %s) shows %j", (runtime_id, adapter, letters, icon) => {
  const { container } = render(<RuntimeLogo runtimeId={runtime_id} adapter={adapter as RuntimeAdapter | undefined} label="Runtime" />);
  const logo = container.querySelector(".runtime-logo")!;
  expect([logo.textContent, logo.querySelector("svg") !== null]).toEqual([letters, icon]);
});
