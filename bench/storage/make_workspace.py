#!/usr/bin/python3
"""Writes a generated workspace for the storage benchmarks (never committed).

    make_workspace.py OUT [--tasks 1000] [--events 200]

OUT gets one veltrane-cmd request line: {"id":1,"cmd":"save_state","args":{"state":...}}.
The default size (1,000 tasks of 200 events) is about 56 MB, the workspace
a heavy user reaches. Everything is deterministic, so runs compare.
"""
import argparse
import json


def event(task, index):
    return {
        "id": "%08x-%04x-4%03x-8%03x-%012x" % (task, index, task % 4096, index % 4096, task * 1000 + index),
        "taskId": "task-%04d" % task,
        "runId": "run-%d" % (index // 50),
        "memberId": "member-%d" % (index % 3),
        "timestamp": "2026-03-01T09:%02d:%02d.%03dZ" % (index // 60 % 60, index % 60, index % 1000),
        "kind": "completed" if index % 50 == 49 else "stdout",
        "text": "line %d of the agent's output: \"quoted\", a tab\t, ünïcödé and some words " % index
        + "lorem ipsum dolor sit amet "
        + "\n",
    }


def task(number, events):
    return {
        "id": "task-%04d" % number,
        "title": "Task number %d" % number,
        "status": "done",
        "messages": [{"role": "user", "text": "Please do task %d" % number}],
        "runs": [{"id": "run-%d" % r, "members": ["member-0", "member-1", "member-2"]} for r in range(events // 50 + 1)],
        "artifacts": [],
        "events": [event(number, i) for i in range(events)],
    }


def workspace(tasks, events):
    return {
        "goals": [{"id": "goal-1", "title": "Ship the release"}],
        "settings": {"theme": "dark", "language": "en", "runtimes": []},
        "selection": {"taskId": "task-0000"},
        "tasks": [task(t, events) for t in range(tasks)],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--tasks", type=int, default=1000)
    parser.add_argument("--events", type=int, default=200)
    options = parser.parse_args()
    request = {"id": 1, "cmd": "save_state", "args": {"state": workspace(options.tasks, options.events)}}
    with open(options.out, "w", encoding="utf-8") as out:
        json.dump(request, out, ensure_ascii=False, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
