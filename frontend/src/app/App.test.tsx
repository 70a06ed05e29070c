import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { App } from "./App";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("the application frame outside the native shell", () => {
  it("announces the browser preview and its storage", async () => {
    const host = document.createElement("div");
    await act(async () => createRoot(host).render(<App />));
    expect(host.querySelector(".status-bar")?.textContent).toBe("Browser preview");
    expect(host.querySelector("#storage-info .value")?.textContent).toBe("Browser preview storage");
    expect(host.querySelectorAll(".window-dots i")).toHaveLength(3);
  });
});
