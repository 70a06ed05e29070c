// The part of Vitest's interface that a page test needs, for running the
// same test file inside WebKitGTK (the product's engine): the end-to-end
// MiniBrowser runner (tests/e2e/support/minibrowser.mjs) bundles a test file
// with "vitest" pointing here, then calls `run_collected_tests`. Matchers are
// Vitest's own (its expect plugin for chai); `vi` offers `fn` and `spyOn`
// only, no module mocks or fake timers.
import * as chai from "chai";
import { JestAsymmetricMatchers, JestChaiExpect, JestExtend, getState, setState, type ExpectStatic } from "@vitest/expect";

chai.use(JestExtend);
chai.use(JestChaiExpect);
chai.use(JestAsymmetricMatchers);

type Body = () => unknown;
type Hook = () => unknown;
interface Collected {
  name: string;
  body: Body;
  before: Hook[];
  after: Hook[];
}
export interface TestOutcome {
  name: string;
  passed: boolean;
  error?: string;
}

const collected: Collected[] = [];
const scopes: Array<{ name: string; before: Hook[]; after: Hook[] }> = [{ name: "", before: [], after: [] }];

const full_name = (name: string) => [...scopes.map((scope) => scope.name).filter(Boolean), name].join(" › ");

function add_test(name: string, body: Body): void {
  collected.push({
    name: full_name(name),
    body,
    before: scopes.flatMap((scope) => scope.before),
    after: scopes.flatMap((scope) => scope.after).reverse(),
  });
}

// "%s", "%j", "%d" and "%i" in a case name take the case's values in turn.
function case_name(template: string, values: unknown[]): string {
  let next = 0;
  return template.replace(/%[sjdi]/g, () => {
    const value = values[next++];
    return typeof value === "string" ? value : JSON.stringify(value);
  });
}

function with_each(register: (name: string, body: Body) => void) {
  return <T>(cases: readonly T[]) =>
    (template: string, body: (...args: unknown[]) => unknown) => {
      for (const item of cases) {
        const values = Array.isArray(item) ? (item as unknown[]) : [item];
        register(case_name(template, values), () => body(...values));
      }
    };
}

const skip = (_name: string, _body?: Body) => undefined;
export const it = Object.assign((name: string, body: Body) => add_test(name, body), {
  each: with_each(add_test),
  skip,
  todo: skip,
});
export const test = it;

export const describe = Object.assign(
  (name: string, body: () => void) => {
    scopes.push({ name, before: [], after: [] });
    try {
      body();
    } finally {
      scopes.pop();
    }
  },
  { skip, each: with_each((name, body) => describe(name, body)) },
);

export const beforeEach = (hook: Hook) => scopes.at(-1)!.before.push(hook);
export const afterEach = (hook: Hook) => scopes.at(-1)!.after.push(hook);

export const expect = ((value: unknown, message?: string) => {
  const { assertionCalls } = getState(expect) as { assertionCalls: number };
  setState({ assertionCalls: assertionCalls + 1 }, expect);
  return chai.expect(value, message);
}) as unknown as ExpectStatic;
Object.assign(expect, chai.expect);
setState({ assertionCalls: 0, isExpectingAssertions: false, expectedAssertionsNumber: null }, expect);

interface Mock {
  (...args: unknown[]): unknown;
  mock: { calls: unknown[][]; results: Array<{ type: string; value: unknown }> };
  mockImplementation(implementation: (...args: unknown[]) => unknown): Mock;
  mockReturnValue(value: unknown): Mock;
}

function fn(implementation: (...args: unknown[]) => unknown = () => undefined): Mock {
  let current = implementation;
  const mock = ((...args: unknown[]) => {
    mock.mock.calls.push(args);
    const value = current(...args);
    mock.mock.results.push({ type: "return", value });
    return value;
  }) as Mock;
  mock.mock = { calls: [], results: [] };
  mock.mockImplementation = (next) => ((current = next), mock);
  mock.mockReturnValue = (value) => ((current = () => value), mock);
  // Marks it for the matchers that take a spy (toHaveBeenCalledWith and kin).
  Object.assign(mock, { _isMockFunction: true, getMockName: () => "vi.fn()" });
  return mock;
}

function spyOn<T extends object>(target: T, key: keyof T & string): Mock {
  const original = target[key] as (...args: unknown[]) => unknown;
  const spy = fn((...args) => original.apply(target, args));
  (target as Record<string, unknown>)[key] = spy;
  return Object.assign(spy, { mockRestore: () => ((target as Record<string, unknown>)[key] = original) });
}

export const vi = { fn, spyOn };

// Runs every collected test in order; a failure is reported, not thrown.
export async function run_collected_tests(): Promise<TestOutcome[]> {
  const outcomes: TestOutcome[] = [];
  for (const { name, body, before, after } of collected) {
    try {
      for (const hook of before) await hook();
      try {
        await body();
      } finally {
        for (const hook of after) await hook();
      }
      outcomes.push({ name, passed: true });
    } catch (error) {
      outcomes.push({ name, passed: false, error: error instanceof Error ? `${error.message}\n${error.stack ?? ""}` : String(error) });
    }
  }
  return outcomes;
}
