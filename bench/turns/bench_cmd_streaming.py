#!/usr/bin/python3
"""Agent output streamed end to end through veltrane-cmd, interleaved with
its floor: a Python loop that writes the same JSON event line to a trace
file with an fsync per event and hands it on (one line to standard output).

    bench_cmd_streaming.py VELTRANE_CMD [--reps 5] [--lines 3000]

veltrane-cmd runs a one-process-per-turn agent (cat of a file of lines): one
event per line (or per piece of a line that two reads split), each appended
to the trace, synced, then emitted. The figure is lines of output per second. Measured
from the start_run request to the `completed` event. The data directory is
under the bench directory (disk-backed, as the fsync figures need).
Prints {"name", "value", "floor", "ratio"} with medians over the repetitions.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

FLOOR = r"""
import json, os, sys, uuid, datetime
source, trace = sys.argv[1], sys.argv[2]
out = open(trace, "ab")
for line in open(source, encoding="utf-8"):
    event = {"id": str(uuid.uuid4()), "taskId": "task-bench", "runId": "run-bench", "memberId": "member-1",
             "timestamp": datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z",
             "kind": "stdout", "text": line}
    text = json.dumps(event, ensure_ascii=False, separators=(",", ":"))
    out.write(text.encode() + b"\n")
    out.flush()
    os.fsync(out.fileno())
    sys.stdout.write('{"event":"runtime-event","payload":' + text + "}\n")
sys.stdout.flush()
"""


def bench_root():
    # The fsync figures need a disk-backed directory, not a tmpfs.
    root = os.environ.get("VELTRANE_BENCH_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                                "build", "bench-data")
    os.makedirs(root, exist_ok=True)
    return tempfile.mkdtemp(prefix="streaming-", dir=root)


def stream_through_cmd(command, source, home, work):
    env = dict(os.environ, XDG_DATA_HOME=home)
    process = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    request = {"taskId": "task-bench", "runId": "run-" + uuid.uuid4().hex[:8], "memberId": "member-1",
               "runtime": {"id": "bench-agent", "name": "Bench Agent", "executable": "/bin/cat", "adapter": "generic",
                           "enabled": True, "args": ["{prompt}"]},
               "model": "", "directory": work, "prompt": source}
    start = time.perf_counter()
    process.stdin.write((json.dumps({"id": 1, "cmd": "start_run", "args": {"request": request}}) + "\n").encode())
    process.stdin.flush()
    events = 0
    for line in process.stdout:
        message = json.loads(line)
        if message.get("err"):
            raise SystemExit("start_run failed: %s" % message["err"])
        kind = message.get("payload", {}).get("kind") if "event" in message else None
        if kind == "stdout":
            events += 1
        elif kind in ("completed", "failed", "stopped"):
            if kind != "completed":
                raise SystemExit("the turn ended %s: %s" % (kind, message["payload"]["text"]))
            break
    elapsed = time.perf_counter() - start
    process.stdin.close()
    process.wait()
    return elapsed, events


def floor(source, trace):
    start = time.perf_counter()
    subprocess.run(["/usr/bin/python3", "-c", FLOOR, source, trace], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("veltrane_cmd")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--lines", type=int, default=3000)
    options = parser.parse_args()
    scratch = bench_root()
    try:
        source = os.path.join(scratch, "output.txt")
        with open(source, "w", encoding="utf-8") as out:
            for n in range(options.lines):
                out.write("line %d of the agent's output: %s\n" % (n, "words " * 30))
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        project, baseline = [], []
        for rep in range(options.reps):
            seconds, events = stream_through_cmd(options.veltrane_cmd, source, os.path.join(scratch, "home-%d" % rep), work)
            # A line that straddles two reads of the agent's output is recorded as two events.
            if events < options.lines:
                raise SystemExit("expected at least %d output events, got %d" % (options.lines, events))
            project.append(options.lines / seconds)
            baseline.append(options.lines / floor(source, os.path.join(scratch, "floor-%d.jsonl" % rep)))
        value, base = statistics.median(project), statistics.median(baseline)
        # Throughput: a ratio above 1 is faster than the floor.
        print(json.dumps({"name": "streaming_cmd/output_lines_per_second", "value": round(value, 1), "floor": round(base, 1),
                          "ratio": round(value / base, 3), "unit": "lines/s (higher is better)"}))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
