// Widths of the workbench inspector and the spring that opens and closes it.

export const INSPECTOR_DEFAULT_PX = 336;
export const INSPECTOR_MIN_PX = 280;
export const FLOATING_BELOW_PX = 760;
// A drag begun mid-animation that ends below this closes the inspector.
export const CLOSE_BELOW_PX = 140;
// Side by side the conversation keeps at least 320 px and the separator 1 px.
const SIDE_RESERVE_PX = 321;
const FLOATING_RESERVE_PX = 8;

export function is_floating(compact: boolean, workbench_width: number): boolean {
  return compact || workbench_width < FLOATING_BELOW_PX;
}

export function largest_width(workbench_width: number, floating: boolean): number {
  return Math.max(INSPECTOR_MIN_PX, workbench_width - (floating ? FLOATING_RESERVE_PX : SIDE_RESERVE_PX));
}

export function clamp_width(width: number, workbench_width: number, floating: boolean): number {
  return Math.min(largest_width(workbench_width, floating), Math.max(INSPECTOR_MIN_PX, width));
}

// The width a key on a resize handle asks for, or null for other keys.
// Left widens (the inspector sits at the right edge), Right narrows.
export function width_for_key(key: string, shift: boolean, width: number, workbench_width: number, floating: boolean): number | null {
  const step = shift ? 50 : 10;
  const wanted =
    key === "ArrowLeft" ? width + step
    : key === "ArrowRight" ? width - step
    : key === "Home" ? INSPECTOR_MIN_PX
    : key === "End" ? largest_width(workbench_width, floating)
    : null;
  return wanted === null ? null : clamp_width(wanted, workbench_width, floating);
}

export interface SpringState {
  readonly position: number;
  readonly velocity: number;
}

const STIFFNESS = 400;
const DAMPING = 40;
const MASS = 1;
const SUBSTEP_S = 1 / 240;

// Past any motion of this spring: a frame later than this lands at rest.
const LONGEST_STEP_S = 1;

// Advances the spring by `seconds` (semi-implicit Euler in small steps). It
// follows the time that passed, so where frames come rarely (a busy machine)
// the panel is still where the motion has reached, not behind it.
export function spring_step(state: SpringState, target: number, seconds: number): SpringState {
  let { position, velocity } = state;
  for (let left = Math.min(seconds, LONGEST_STEP_S); left > 0; left -= SUBSTEP_S) {
    const dt = Math.min(SUBSTEP_S, left);
    velocity += ((-STIFFNESS * (position - target) - DAMPING * velocity) / MASS) * dt;
    position += velocity * dt;
  }
  return { position, velocity };
}

export function spring_at_rest(state: SpringState, target: number): boolean {
  return Math.abs(state.position - target) < 0.1 && Math.abs(state.velocity) < 0.1;
}
