// jsdom lays nothing out: a test of a windowed list gives the elements it
// measures their sizes by stubbing the layout properties for the tests of the
// enclosing block, each put back as it was afterwards.
import { afterAll, beforeAll } from "vitest";

export type LayoutStub = readonly [target: object, name: string, stub: PropertyDescriptor];

export function stub_layout(stubs: readonly LayoutStub[]): void {
  const saved = stubs.map(([target, name]) => Object.getOwnPropertyDescriptor(target, name));
  beforeAll(() => {
    for (const [target, name, stub] of stubs) Object.defineProperty(target, name, { configurable: true, ...stub });
  });
  afterAll(() => {
    stubs.forEach(([target, name], index) => {
      const before = saved[index];
      if (before === undefined) Reflect.deleteProperty(target, name);
      else Object.defineProperty(target, name, before);
    });
  });
}
