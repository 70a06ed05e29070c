// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Transform, WorkspaceSnapshot } from "../state";
import { snapshot } from "../test-support/snapshots";
import { AppearanceSaves } from "./appearance_saves";
import { deferred, type Deferred } from "../test-support/storage";

// A store whose update applies at once and whose save settles when the test says.
function fake_store(first: WorkspaceSnapshot) {
  let state = first;
  const saves: Deferred<void>[] = [];
  const update = (transform: Transform) => {
    state = transform(state);
    const save = deferred();
    saves.push(save);
    return save.promise;
  };
  const saves_of = new AppearanceSaves(update, () => state.settings);
  return { saves_of, saves, theme: () => state.settings.theme };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("appearance saves", () => {
  it("keeps the second of two quick theme changes when the first one's save fails", async () => {
    const { saves_of, saves, theme } = fake_store(snapshot([], { settings: { ...snapshot([]).settings, theme: "dark" } }));
    const first = saves_of.save({ theme: "light" }).catch((error: unknown) => error);
    const second = saves_of.save({ theme: "cobalt2" });
    const during = [theme(), saves_of.saving()];
    saves[0].reject(new Error("disk full"));
    await settle();
    saves[2]?.resolve();
    saves[1].resolve();
    await second;
    expect([during, await first, theme(), saves_of.saving()]).toEqual([["cobalt2", true], new Error("disk full"), "cobalt2", false]);
  });

  it("restores the value before a sole change whose save fails, and passes the failure on", async () => {
    const { saves_of, saves, theme } = fake_store(snapshot([], { settings: { ...snapshot([]).settings, theme: "dark" } }));
    const saved = saves_of.save({ theme: "light" });
    saves[0].reject(new Error("disk full"));
    await settle();
    saves[1].resolve();
    await expect(saved).rejects.toThrow("disk full");
    expect([theme(), saves.length, saves_of.saving()]).toEqual(["dark", 2, false]);
  });

  it("passes a change of nothing through without counting it as saving", async () => {
    const { saves_of, saves } = fake_store(snapshot([], { settings: { ...snapshot([]).settings, theme: "dark" } }));
    const same = saves_of.save({ theme: "dark" });
    const during = saves_of.saving();
    saves[0].resolve();
    await same;
    expect([during, saves.length]).toEqual([false, 1]);
  });
});
