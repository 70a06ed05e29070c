#!/usr/bin/python3
"""Workspace saves and loads end to end through veltrane-cmd, interleaved
with Python's sqlite3 doing the same statements (sqlite_floor.py).

    bench_cmd_storage.py VELTRANE_CMD [--reps 5] [--tasks 1000] [--events 200]

Each repetition runs, in turn, on fresh data directories:
  - save:   veltrane-cmd storing the generated workspace (whole process:
            start, reading the request, the save, exit) | the floor's save;
  - memory: the peak resident memory of that veltrane-cmd, and what it still
            holds once the save has been answered, as multiples of the payload;
  - delta:  the first and the second small delta save after the big save
            (answer latency), one new event each;
  - load:   load_state answered | the floor's full load;
  - intake: the same 56 MB sent to a command that ignores it, answered | cat
            through a pipe.
Prints one JSON object per figure: {"name", "value", "floor", "ratio"} with
medians over the repetitions (ratios below 1 are faster than the floor).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def run_timed(argv, stdin_path=None, env=None):
    start = time.perf_counter()
    with open(stdin_path or os.devnull, "rb") as stdin:
        process = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, env=env)
        _, status, _ = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("%s failed with %d" % (argv[0], process.returncode))
    return time.perf_counter() - start


def memory_bytes(pid, field):
    """VmRSS (resident now) or VmHWM (the peak since the program started;
    unlike the wait status's maximum it does not count the forked driver)."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


class Session:
    """One veltrane-cmd process: requests written, answers read line by line."""

    def __init__(self, command, data_home):
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        self.process = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def call(self, request_bytes):
        start = time.perf_counter()
        writer = threading.Thread(target=self._write, args=(request_bytes,))
        writer.start()
        answer = json.loads(self.process.stdout.readline())
        elapsed = time.perf_counter() - start
        writer.join()
        if "err" in answer:
            raise SystemExit("veltrane-cmd answered %s" % answer["err"])
        return elapsed, answer

    def _write(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def finish(self):
        self.process.stdin.close()
        self.process.wait()


def delta_requests(tasks, events):
    """The page's delta after one new event: the whole workspace, every task
    with all its keys, only task 0 with an event (a new one each time)."""
    sys.path.insert(0, HERE)
    import make_workspace
    state = make_workspace.workspace(tasks, events)
    for task in state["tasks"]:
        task["events"] = []
    lines = []
    for number in (1, 2):
        state["tasks"][0]["events"] = [{"id": "delta-%d" % number, "taskId": "task-0000", "runId": "run-9",
                                        "memberId": "member-0", "timestamp": "2026-03-01T10:00:00.000Z",
                                        "kind": "stdout", "text": "one more line\n"}]
        line = json.dumps({"id": 1 + number, "cmd": "save_state_delta", "args": {"state": state}},
                          ensure_ascii=False, separators=(",", ":"))
        lines.append((line + "\n").encode())
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("veltrane_cmd")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--tasks", type=int, default=1000)
    parser.add_argument("--events", type=int, default=200)
    options = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="bench-cmd-storage-")
    try:
        request = os.path.join(scratch, "save.jsonl")
        subprocess.run([PYTHON, os.path.join(HERE, "make_workspace.py"), request, "--tasks", str(options.tasks),
                        "--events", str(options.events)], check=True)
        with open(request, "rb") as source:
            save_bytes = source.read()
        payload = len(save_bytes)
        ignored = save_bytes.replace(b'"cmd":"save_state","args":{"state":', b'"cmd":"storage_info","args":{"ignored":', 1)
        ignored_file = os.path.join(scratch, "ignored.jsonl")
        with open(ignored_file, "wb") as out:
            out.write(ignored)

        first_delta, second_delta = delta_requests(options.tasks, options.events)
        figures = {name: [] for name in ("save", "save_floor", "peak", "after", "delta_first", "delta_second",
                                         "load", "load_floor", "intake", "intake_floor")}
        for rep in range(options.reps):
            home = os.path.join(scratch, "cmd-%d" % rep)
            env = dict(os.environ, XDG_DATA_HOME=home)
            figures["save"].append(run_timed([options.veltrane_cmd], request, env))
            floor_dir = os.path.join(scratch, "floor-%d" % rep)
            figures["save_floor"].append(run_timed([PYTHON, os.path.join(HERE, "sqlite_floor.py"), "save", request,
                                                    floor_dir]))

            session = Session(options.veltrane_cmd, os.path.join(scratch, "session-%d" % rep))
            session.call(save_bytes)
            time.sleep(0.2)
            figures["peak"].append(memory_bytes(session.process.pid, "VmHWM") / payload)
            figures["after"].append(memory_bytes(session.process.pid, "VmRSS") / payload)
            figures["delta_first"].append(session.call(first_delta)[0])
            figures["delta_second"].append(session.call(second_delta)[0])
            figures["load"].append(session.call(b'{"id":4,"cmd":"load_state"}\n')[0])
            session.finish()
            figures["load_floor"].append(run_timed([PYTHON, os.path.join(HERE, "sqlite_floor.py"), "load", floor_dir]))

            figures["intake"].append(run_timed([options.veltrane_cmd], ignored_file,
                                               dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "intake"))))
            figures["intake_floor"].append(run_timed(["sh", "-c", 'cat "$0" | cat > /dev/null', ignored_file]))
            for directory in (home, floor_dir, os.path.join(scratch, "session-%d" % rep)):
                shutil.rmtree(directory, ignore_errors=True)

        median = {name: statistics.median(values) for name, values in figures.items()}

        def report(name, value, floor, unit, floor_is=None):
            figure = {"name": name, "value": round(value, 4), "floor": round(floor, 4) if floor else None,
                      "ratio": round(value / floor, 3) if floor else None, "unit": unit}
            if floor_is:
                figure["floor_is"] = floor_is
            print(json.dumps(figure))

        report("storage_cmd/save_full_56mb", median["save"], median["save_floor"], "s")
        report("storage_cmd/load_full_56mb", median["load"], median["load_floor"], "s")
        report("storage_cmd/save_peak_memory_per_payload", median["peak"], None, "x payload")
        report("storage_cmd/rss_after_save_per_payload", median["after"], None, "x payload")
        report("storage_cmd/first_delta_after_big_save", median["delta_first"], median["delta_second"], "s",
               "the second delta save")
        report("storage_cmd/intake_56mb_ignored", median["intake"], median["intake_floor"], "s",
               "cat through a pipe, whole process")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
