import { cleanup, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppearancePatch } from "../../store/appearance_saves";
import { render_english } from "../../test-support/render_english";
import { add_style_sheets } from "../../test-support/style_sheets";
import { FontControls } from "./FontControls";

afterEach(cleanup);

function Host() {
  const [font, set_font] = useState<string | undefined>(undefined);
  return <FontControls current={font} onChange={(patch: AppearancePatch) => set_font(patch.fontFamily)} />;
}

describe("the font list", () => {
  // Over a background image the page's surfaces let the image through; a
  // control keeps its own surface, so the image's shapes never show behind its entries.
  it("has a surface of its own, as every field does", async () => {
    const remove = await add_style_sheets(["views/appearance/appearance.css"]);
    try {
      await render_english(<FontControls current="" onChange={vi.fn()} />);
      const list = await screen.findByRole("listbox");
      expect(["", "transparent", "rgba(0, 0, 0, 0)"]).not.toContain(getComputedStyle(list).background);
    } finally {
      remove();
    }
  });

  it("is one Tab stop whose options the arrows, Home and End choose", async () => {
    await render_english(<Host />);
    const user = userEvent.setup();
    const list = screen.getByRole("listbox", { name: "Interface font" });
    await within(list).findByRole("option", { name: "Arial" });
    expect(within(list).queryAllByRole("button")).toEqual([]);
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    await within(list).findByRole("option", { name: "Arial" });
    await user.tab();
    expect(document.activeElement).toBe(list);
    const chosen = () => [
      within(list).getByRole("option", { selected: true }).textContent,
      document.getElementById(list.getAttribute("aria-activedescendant") ?? "")?.textContent,
    ];
    expect(chosen()).toEqual(["App default (Inter / system font)", "App default (Inter / system font)"]);
    // key, then the font chosen
    for (const [key, font] of [["{ArrowDown}", "Arial"], ["{ArrowDown}", "Georgia"], ["{End}", "Times New Roman"], ["{ArrowUp}", "PingFang SC"],
      ["{Home}", "App default (Inter / system font)"]] as const) {
      await user.keyboard(key);
      expect(chosen()).toEqual([font, font]);
    }
    await user.tab();
    expect(document.activeElement?.closest("[role=listbox]")).toBeNull();
  });
});
