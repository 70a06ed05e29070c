import { cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render_english } from "../../test-support/render_english";
import { add_style_sheets } from "../../test-support/style_sheets";
import { FontControls } from "./FontControls";

afterEach(cleanup);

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
});
