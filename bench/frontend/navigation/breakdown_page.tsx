// The live page with the render breakdown, which must load before React: its
// hook walks each committed tree, so its figures are slower than the window's.
import "./render_breakdown";

export * from "./live_page";
