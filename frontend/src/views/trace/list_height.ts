// The height the trace list's inner box is given. In the window the list is
// a scroller the compositor paints as a layer of its own, and a change of its
// scroll height has every tile of that layer painted again: on every look at
// a streaming run, for rows that did not change. So while the list's end is
// far below what is in view, its height grows in steps of a sixteenth to an eighth of
// it, which no one sees (the blank below the end never comes into view, and
// the scrollbar's thumb is a little shorter); near the end it is the rows'
// own height.
const LEAST_STEP_PX = 4096;

export function height_step(rows_height: number): number {
  let step = LEAST_STEP_PX;
  while (step * 16 <= rows_height) step *= 2;
  return step;
}

export function steady_list_height(rows_height: number, view_bottom: number): number {
  const step = height_step(rows_height);
  if (rows_height - view_bottom < 2 * step) return rows_height;
  return Math.ceil(rows_height / step) * step;
}
