// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { TaskRecord, TaskRun } from "../state";
import { reference_directories } from "./reference_directories";

const task = (directory: string, workingDirectories: string[]) => ({ directory, workingDirectories }) as unknown as TaskRecord;
const run = (directory: string, workingDirectories: string[]) => ({ directory, workingDirectories }) as unknown as TaskRun;

describe("where a message's references are looked up", () => {
  it.each<[string, TaskRecord, TaskRun | null, string[], string[]]>([
    ["a running or past run's directories", task("/t", ["/t"]), run("/r", ["/r", "/s/"]), ["/g"], ["/r", "/s"]],
    ["a run without a list: its directory", task("/t", []), run("/r", []), ["/g"], ["/r"]],
    ["otherwise the resolved directories", task("/t", ["/t", "/u"]), null, ["/g", "/h"], ["/g", "/h"]],
    ["nothing resolved: the task's list", task("/t", ["/u", "/v"]), null, [], ["/u", "/v"]],
    ["nothing listed: the task's directory", task("/t", []), null, [], ["/t"]],
    ["nothing at all", task("", []), null, [], []],
  ])("%s", (_case, of_task, of_run, resolved, expected) => {
    expect(reference_directories(of_task, of_run, resolved)).toEqual(expected);
  });
});
