// The workbench inspector's state, kept by the root view: whether it is open,
// which tabs are open and selected, the artifact chosen for the preview and
// whether the window is too narrow to show it beside the conversation.

export type InspectorTab = "trace" | "preview";

export interface ChosenArtifact<A> {
  readonly taskId: string;
  readonly artifact: A;
}

export interface InspectorState<A = unknown> {
  readonly open: boolean;
  readonly tabs: readonly InspectorTab[];
  readonly selected: InspectorTab | null;
  readonly artifact: ChosenArtifact<A> | null;
  readonly compact: boolean;
}

export const COMPACT_BELOW_PX = 1280;

const tab_order: readonly InspectorTab[] = ["trace", "preview"];

export function initial_inspector_state<A>(window_width: number): InspectorState<A> {
  return { open: false, tabs: tab_order, selected: "trace", artifact: null, compact: window_width < COMPACT_BELOW_PX };
}

function with_tab<A>(state: InspectorState<A>, tab: InspectorTab): InspectorState<A> {
  if (state.tabs.includes(tab)) return state;
  return { ...state, tabs: tab_order.filter((each) => each === tab || state.tabs.includes(each)) };
}

// The selected tab gives way to the next one, else the previous; the last one closes the inspector.
export function close_tab<A>(state: InspectorState<A>, tab: InspectorTab): InspectorState<A> {
  const index = state.tabs.indexOf(tab);
  if (index < 0) return state;
  const tabs = state.tabs.filter((each) => each !== tab);
  if (tabs.length === 0) return { ...state, tabs, selected: null, open: false };
  const selected = state.selected === tab ? (state.tabs[index + 1] ?? state.tabs[index - 1]) : state.selected;
  return { ...state, tabs, selected };
}

export function select_tab<A>(state: InspectorState<A>, tab: InspectorTab): InspectorState<A> {
  return state.selected === tab ? state : { ...state, selected: tab };
}

export function open_artifact<A>(state: InspectorState<A>, task_id: string, artifact: A): InspectorState<A> {
  return { ...with_tab(state, "preview"), artifact: { taskId: task_id, artifact }, selected: "preview", open: true };
}

export function view_run<A>(state: InspectorState<A>): InspectorState<A> {
  return { ...with_tab(state, "trace"), selected: "trace", open: true };
}

// The workbench's toggle.
export function toggle_inspector<A>(state: InspectorState<A>): InspectorState<A> {
  if (state.open) return { ...state, open: false };
  if (state.tabs.length === 0) return { ...with_tab(state, "trace"), selected: "trace", open: true };
  return { ...state, open: true, selected: state.selected ?? state.tabs[0] };
}

export function set_inspector_open<A>(state: InspectorState<A>, open: boolean): InspectorState<A> {
  if (open) return state.open ? state : toggle_inspector(state);
  return state.open ? { ...state, open: false } : state;
}

// Another run shown: its trace, no artifact of the former one.
export function choose_run<A>(state: InspectorState<A>): InspectorState<A> {
  return { ...with_tab(state, "trace"), selected: "trace", artifact: null };
}

// Becoming narrow closes the inspector.
export function set_window_width<A>(state: InspectorState<A>, width: number): InspectorState<A> {
  const compact = width < COMPACT_BELOW_PX;
  if (compact === state.compact) return state;
  return { ...state, compact, open: compact ? false : state.open };
}
