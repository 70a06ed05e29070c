// The live-event benchmark of this tree against an older revision's, in
// alternated rounds of one run: each round runs both trees' benchmarks, one
// after the other (which goes first alternates), each in a browser of its
// own that draws as that revision's window did. The older tree is the
// revision's files taken from git, with this tree's packages. Prints, per
// round and as medians, each page's script time per event against its
// floor, its frames over 50 ms and its longest gap between frames, with the
// machine's load.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { repo } from "../../../tests/e2e/support/minibrowser.mjs";

const PAGES = ["dashboard", "workbench", "running"];
const SCRIPT = "bench/frontend/navigation/run-webkit.mjs";

// The revision's files the page and its benchmark are built from, with this tree's packages.
function older_tree(revision) {
  const tree = mkdtempSync(join(tmpdir(), "veltrane-older-"));
  const archive = spawnSync("git", ["-C", repo, "archive", "--format=tar", revision, "bench", "frontend", "tests", "config"], { maxBuffer: 1 << 30 });
  if (archive.status !== 0) throw new Error(`git archive ${revision}: ${archive.stderr}`);
  const unpacked = spawnSync("tar", ["-x", "-C", tree], { input: archive.stdout });
  if (unpacked.status !== 0) throw new Error(`unpacking ${revision}: ${unpacked.stderr}`);
  symlinkSync(join(repo, "frontend", "node_modules"), join(tree, "frontend", "node_modules"));
  return tree;
}

// One run of a tree's benchmark: the figures it printed as JSON.
function run_tree(tree, events) {
  const run = spawnSync(process.execPath, [join(tree, SCRIPT), "--events", String(events)], {
    cwd: tree, encoding: "utf8", maxBuffer: 1 << 28, env: process.env,
  });
  const lines = run.stdout.split("\n");
  const begin = lines.indexOf("{");
  const end = lines.indexOf("}", begin);
  if (run.status !== 0 || begin < 0 || end < 0) throw new Error(`the benchmark in ${tree} failed:\n${run.stderr.slice(-2000)}`);
  return JSON.parse(lines.slice(begin, end + 1).join("\n"));
}

function figures_of(result) {
  const floor = result.floor.per_event_ms;
  return Object.fromEntries(PAGES.map((page) => [page, {
    ratio: result[page].per_event_ms / floor,
    long_frames: result[page].long_frames,
    longest: result[page].longest_frame_gap_ms,
  }]));
}

const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];
const shown = (each) => `${each.ratio.toFixed(2)}x the floor, ${each.long_frames} frames over 50 ms, longest ${each.longest.toFixed(0)} ms`;

export async function run_against(revision, { rounds, events }) {
  const older = older_tree(revision);
  const builds = [{ label: "new", tree: repo }, { label: `old (${revision})`, tree: older }];
  const taken = { new: [], old: [] };
  try {
    for (let round = 0; round < rounds; round += 1) {
      const order = round % 2 === 0 ? builds : builds.toReversed();
      const loads = [loadavg()[0]];
      for (const build of order) {
        taken[build.tree === repo ? "new" : "old"][round] = figures_of(run_tree(build.tree, events));
        loads.push(loadavg()[0]);
      }
      console.log(`round ${round + 1} (${order.map((build) => build.label.split(" ")[0]).join(" first, then ")}), load ${loads.map((load) => load.toFixed(1)).join(" → ")} on ${availableParallelism()} cores`);
      for (const page of PAGES) {
        const [now, before] = [taken.new[round][page], taken.old[round][page]];
        console.log(`  ${page.padEnd(9)} new ${shown(now)}; old ${shown(before)}; old ÷ new ${(before.ratio / now.ratio).toFixed(2)}`);
      }
    }
    console.log(`medians over ${rounds} rounds:`);
    for (const page of PAGES) {
      const of = (label, key) => median(taken[label].map((round) => round[page][key]));
      const summary = (label) => shown({ ratio: of(label, "ratio"), long_frames: of(label, "long_frames"), longest: of(label, "longest") });
      console.log(`  ${page.padEnd(9)} new ${summary("new")}; old ${summary("old")}`);
    }
  } finally {
    rmSync(older, { recursive: true, force: true });
  }
}
