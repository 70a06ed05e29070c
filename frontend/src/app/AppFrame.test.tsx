import { render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { FakeNativeIpc, in_native_shell, leave_native_shell } from "../test-support/fake_ipc";
import page_document from "../../index.html?raw";

afterEach(leave_native_shell);

// The page document carries the frame so that the window shows it before any
// script has run; React then draws the same frame in its place.
it("the page document's frame is the one the desktop page draws", async () => {
  const root = new DOMParser().parseFromString(page_document, "text/html").getElementById("root");
  const { AppFrame } = await in_native_shell(new FakeNativeIpc(), () => import("./AppFrame"));
  const view = render(<AppFrame />);
  expect(root?.innerHTML).toBe(view.container.innerHTML);
  view.unmount();
});
