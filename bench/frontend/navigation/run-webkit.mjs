#!/usr/bin/env node
// Live events in WebKitGTK: 500 tasks with 200,000 stored events, twenty
// goals whose assistant the reply watcher follows, and one
// member streaming 200 events a second, with no view, then the sidebar
// alone ("dashboard", a heading), with the workbench, with the running page;
// and one running-page tick over 1,000 rows. Prints each page's script time
// per event as a ratio to the store's own update with no view mounted,
// measured in the same run. With --breakdown, also the components that
// rendered on each page, from a build with React's profiler and a hook that
// walks each commit: its times are then slower than the window's. Each frame
// over 50 ms is listed with the page script that ran within it. With
// --events N, each page streams N events instead of 600 (a longer stream
// lets a rare long frame show). With --against REVISION, runs this tree's
// benchmark and that revision's in alternated rounds (--rounds N, 3 by
// default) and prints both, with the machine's load (against.mjs). Needs a
// display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/frontend/navigation/run-webkit.mjs [--breakdown] [--events N] [--against REVISION [--rounds N]]
import { open_bench_page } from "../webkit_bench_page.mjs";
import { run_against } from "./against.mjs";

const with_breakdown = process.argv.includes("--breakdown");
const option = (name) => (process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined);
const events = Number(option("--events") ?? 600);
if (!Number.isInteger(events) || events < 50) throw new Error("--events takes a whole number of at least 50");
const against = option("--against");
if (against !== undefined) {
  const rounds = Number(option("--rounds") ?? 3);
  if (!Number.isInteger(rounds) || rounds < 1) throw new Error("--rounds takes a whole number of at least 1");
  await run_against(against, { rounds, events });
  process.exit(0);
}
const { driver, close } = with_breakdown
  ? await open_bench_page("bench/frontend/navigation/breakdown_page.tsx", { profiling: true })
  : await open_bench_page("bench/frontend/navigation/live_page.tsx", { profiling: false });
try {
  const result = await driver.run(`return window.__loaded__.run_live_bench({ events: ${events} });`);
  const breakdowns = {};
  const long_frames = {};
  for (const page of ["dashboard", "workbench", "running"]) {
    breakdowns[page] = result[page].breakdown;
    delete result[page].breakdown;
    long_frames[page] = result[page].long_frame_details;
    delete result[page].long_frame_details;
  }
  console.log(JSON.stringify(result, null, 2));
  // Per page, the components that rendered while it streamed: commits per
  // event, and each component's renders and self time per event.
  for (const [page, breakdown] of Object.entries(breakdowns)) {
    if (breakdown === null) continue;
    const { commits, components } = breakdown;
    const events = result[page].updates.count;
    console.log(`${page}: ${(commits / events).toFixed(2)} commits per event`);
    for (const each of components.slice(0, 15)) {
      console.log(`  ${each.name.padEnd(28)} ${(each.renders / events).toFixed(2)} renders  ${(each.self_ms / events).toFixed(3)} ms`);
    }
  }
  // Means follow the machine's load (a preempted event counts whole); the
  // median over blocks of 50 events shows the typical event on a busy machine.
  const floor = result.floor.per_event_ms;
  const floor_typical = result.floor.per_event_typical_ms;
  for (const page of ["dashboard", "workbench", "running"]) {
    const figures = result[page];
    const rendering = figures.per_event_ms - figures.updates.mean;
    console.log(`${page}: mean ${figures.per_event_ms.toFixed(3)} ms per event (update ${figures.updates.mean.toFixed(3)}, rendering ${rendering.toFixed(3)}, `
      + `of which timers ${figures.timers_per_event_ms.toFixed(3)}), `
      + `${(figures.per_event_ms / floor).toFixed(2)}x the store's update alone `
      + `(${floor.toFixed(3)} ms); typical ${figures.per_event_typical_ms.toFixed(3)} ms, ${(figures.per_event_typical_ms / floor_typical).toFixed(2)}x `
      + `(${floor_typical.toFixed(3)} ms); longest gap between frames ${figures.longest_frame_gap_ms.toFixed(1)} ms, `
      + `${figures.long_frames} over 50 ms`);
    for (const each of long_frames[page]) {
      console.log(`  frame of ${each.gap_ms.toFixed(0)} ms at ${(each.at_ms / 1000).toFixed(2)} s: page script ${each.script_ms.toFixed(0)} ms, `
        + `the longest piece ${each.longest_script_ms.toFixed(0)} ms`);
    }
  }
  if (with_breakdown) console.log("(profiled build with the breakdown's hook: slower than the window)");
  console.log(`running page tick over ${result.tick.rows} rows: median ${result.tick.p50.toFixed(2)} ms, max ${result.tick.max.toFixed(2)} ms (${result.tick.count} ticks)`);
} finally {
  await close();
}
