// React's scheduler with every task it runs timed, so that a page built with
// production React can tell how long React worked outside the code that asked
// it to: deferred and transition renders, and the effects that follow them.
// The benchmark page's build puts this module where React imports "scheduler".
import * as original from "scheduler-original";

export const {
  unstable_IdlePriority, unstable_ImmediatePriority, unstable_LowPriority, unstable_NormalPriority, unstable_Profiling,
  unstable_UserBlockingPriority, unstable_cancelCallback, unstable_forceFrameRate, unstable_getCurrentPriorityLevel,
  unstable_next, unstable_now, unstable_requestPaint, unstable_runWithPriority, unstable_shouldYield, unstable_wrapCallback,
} = original;

// Each task's start and length in milliseconds, until taken.
let spans = [];

export function take_scheduled_work() {
  const taken = spans;
  spans = [];
  return taken;
}

// A task that yields returns the rest of its work, which runs as a task of its own.
function timed(callback) {
  return (did_timeout) => {
    const at = performance.now();
    const rest = callback(did_timeout);
    spans.push({ at, ms: performance.now() - at });
    return typeof rest === "function" ? timed(rest) : rest;
  };
}

export function unstable_scheduleCallback(priority, callback, options) {
  return original.unstable_scheduleCallback(priority, timed(callback), options);
}
