// The room a pointer may cross between a hint's element and the hint without
// closing it: the convex hull of the point where it left (widened a little)
// and the rectangle it heads for.

export interface Point {
  readonly x: number;
  readonly y: number;
}

interface Rect {
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  readonly left: number;
}

const EXIT_PADDING_PX = 5;

function exit_points(exit: Point, left: Rect): Point[] {
  const distances = [
    ["left", Math.abs(left.left - exit.x)], ["right", Math.abs(left.right - exit.x)],
    ["top", Math.abs(left.top - exit.y)], ["bottom", Math.abs(left.bottom - exit.y)],
  ] as const;
  const side = distances.reduce((nearest, each) => (each[1] < nearest[1] ? each : nearest))[0];
  const p = EXIT_PADDING_PX;
  switch (side) {
    case "top": return [{ x: exit.x - p, y: exit.y + p }, { x: exit.x + p, y: exit.y + p }];
    case "bottom": return [{ x: exit.x - p, y: exit.y - p }, { x: exit.x + p, y: exit.y - p }];
    case "left": return [{ x: exit.x + p, y: exit.y - p }, { x: exit.x + p, y: exit.y + p }];
    case "right": return [{ x: exit.x - p, y: exit.y - p }, { x: exit.x - p, y: exit.y + p }];
  }
}

// Andrew's monotone chain over the points sorted by x, then y.
function hull(points: readonly Point[]): Point[] {
  const sorted = [...points].sort((a, b) => a.x - b.x || a.y - b.y);
  if (sorted.length <= 1) return sorted;
  const half = (from: readonly Point[]) => {
    const chain: Point[] = [];
    for (const p of from) {
      while (chain.length >= 2) {
        const q = chain[chain.length - 1];
        const r = chain[chain.length - 2];
        if ((q.x - r.x) * (p.y - r.y) >= (q.y - r.y) * (p.x - r.x)) chain.pop();
        else break;
      }
      chain.push(p);
    }
    chain.pop();
    return chain;
  };
  const upper = half(sorted);
  const lower = half([...sorted].reverse());
  if (upper.length === 1 && lower.length === 1 && upper[0].x === lower[0].x && upper[0].y === lower[0].y) return upper;
  return upper.concat(lower);
}

// The area between the point where the pointer left `left` and `target`.
export function grace_area(exit: Point, left: Rect, target: Rect): Point[] {
  const corners = [
    { x: target.left, y: target.top }, { x: target.right, y: target.top },
    { x: target.right, y: target.bottom }, { x: target.left, y: target.bottom },
  ];
  return hull([...exit_points(exit, left), ...corners]);
}

export function in_polygon(point: Point, polygon: readonly Point[]): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const a = polygon[i];
    const b = polygon[j];
    if (a.y > point.y !== b.y > point.y && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}
