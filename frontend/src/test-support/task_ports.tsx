// Rendering a task view in English over fake ports: an in-memory workspace
// whose saves succeed at once unless the test holds them.
import type { ReactElement } from "react";
import { deep_freeze, type WorkspaceSnapshot } from "../state";
import { render_english } from "./render_english";
import { TaskViewPortsContext, type TaskViewPorts } from "../views/tasks/task_ports";

export interface FakeTaskPorts extends TaskViewPorts {
  state: WorkspaceSnapshot;
  readonly notices: string[];
  // How often the settings page was asked for.
  settings_opened: number;
  // The profiles the agents page was asked to show.
  readonly agents_opened: string[];
  readonly saves: number;
  // The next saves wait until `release` is called.
  hold(): void;
  release(): void;
  // The oldest held save fails with `error`; the others stay held.
  fail(error: Error): void;
}

export function fake_task_ports(state: WorkspaceSnapshot): FakeTaskPorts {
  let held: { resolve: () => void; reject: (error: Error) => void }[] | null = null;
  let saves = 0;
  const fake: FakeTaskPorts = {
    state: deep_freeze(state),
    notices: [],
    settings_opened: 0,
    agents_opened: [],
    get saves() {
      return saves;
    },
    update(transform) {
      try {
        fake.state = deep_freeze(transform(fake.state));
      } catch (error) {
        return Promise.reject(error);
      }
      saves += 1;
      return held === null ? Promise.resolve() : new Promise<void>((resolve, reject) => held!.push({ resolve, reject }));
    },
    update_with_revert: (transform) => fake.update(transform),
    snapshot: () => fake.state,
    language: () => "en",
    managed_directory: (id) => Promise.resolve(`/managed/${id}`),
    choose_directory: null,
    notice: (text) => void fake.notices.push(text),
    show_tasks: () => undefined,
    open_settings: () => void (fake.settings_opened += 1),
    open_agent: (profile_id) => void fake.agents_opened.push(profile_id),
    hold() {
      held = [];
    },
    release() {
      const waiting = held ?? [];
      held = null;
      waiting.forEach((save) => save.resolve());
    },
    fail(error) {
      held?.shift()?.reject(error);
    },
  };
  return fake;
}

export function render_with_ports(ui: ReactElement, ports: FakeTaskPorts) {
  return render_english(<TaskViewPortsContext.Provider value={ports}>{ui}</TaskViewPortsContext.Provider>);
}
