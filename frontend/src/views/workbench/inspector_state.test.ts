// @vitest-environment node
import { describe, expect, test } from "vitest";
import {
  choose_run, close_tab, initial_inspector_state, open_artifact, set_window_width, toggle_inspector, view_run,
  type InspectorState,
} from "./inspector_state";

const opened: InspectorState<string> = { ...initial_inspector_state<string>(1536), open: true };

describe("inspector state", () => {
  test("closing the selected preview selects the trace, closing that closes the inspector, an artifact brings the preview back", () => {
    const on_preview = open_artifact(opened, "t", "a.md");
    const trace_only = close_tab(on_preview, "preview");
    expect(trace_only).toMatchObject({ tabs: ["trace"], selected: "trace", open: true });
    const none = close_tab(trace_only, "trace");
    expect(none).toMatchObject({ tabs: [], selected: null, open: false });
    expect(open_artifact(none, "t", "b.md")).toMatchObject({ tabs: ["preview"], selected: "preview", open: true });
  });

  test("closing the selected first tab selects the next one; closing an unselected tab keeps the selection", () => {
    expect(close_tab(opened, "trace")).toMatchObject({ tabs: ["preview"], selected: "preview" });
    expect(close_tab(opened, "preview")).toMatchObject({ tabs: ["trace"], selected: "trace" });
  });

  test("the toggle adds the trace when no tab is open; view run and another run select the trace", () => {
    const empty = close_tab(close_tab(opened, "trace"), "preview");
    expect(toggle_inspector(empty)).toMatchObject({ open: true, tabs: ["trace"], selected: "trace" });
    expect(toggle_inspector(opened).open).toBe(false);
    const previewing = open_artifact(opened, "t", "a.md");
    expect(view_run({ ...previewing, open: false })).toMatchObject({ open: true, selected: "trace" });
    expect(choose_run(previewing)).toMatchObject({ selected: "trace", artifact: null });
  });

  test("becoming narrower than 1,280 px closes the inspector; widening again leaves it closed", () => {
    const narrow = set_window_width(opened, 1279);
    expect(narrow).toMatchObject({ compact: true, open: false });
    expect(set_window_width(narrow, 1280)).toMatchObject({ compact: false, open: false });
    expect(set_window_width(opened, 1400)).toBe(opened);
  });
});
