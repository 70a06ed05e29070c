#!/usr/bin/python3
"""The floor for the workspace saves and loads: Python's sqlite3 running the
statements Veltrane runs, in one transaction, on the same request.

    sqlite_floor.py save REQUEST_FILE DATA_DIR    full save of the request's state
    sqlite_floor.py load DATA_DIR                 full load, written out as compact JSON

The schema, the connection settings (synchronous FULL, foreign keys) and the
compact text of every row are the application's, so both write the same file.
"""
import json
import os
import sqlite3
import sys

SCHEMA = """
CREATE TABLE IF NOT EXISTS storage_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS workspace_fields(key TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tasks(id TEXT PRIMARY KEY, position INTEGER NOT NULL, json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS task_collections(task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  field TEXT NOT NULL, json TEXT NOT NULL, PRIMARY KEY(task_id, field));
CREATE TABLE IF NOT EXISTS events(task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  event_id TEXT NOT NULL, position INTEGER NOT NULL, run_id TEXT NOT NULL, member_id TEXT NOT NULL,
  json TEXT NOT NULL, PRIMARY KEY(task_id, event_id));
CREATE INDEX IF NOT EXISTS events_task_order ON events(task_id, position);
CREATE INDEX IF NOT EXISTS events_run_order ON events(task_id, run_id, position);
"""

STORED_APART = ("runs", "events", "messages", "artifacts", "historyPending")


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


def connect(data_dir):
    os.makedirs(data_dir, exist_ok=True)
    db = sqlite3.connect(os.path.join(data_dir, "workspace.sqlite3"), isolation_level=None)
    db.execute("PRAGMA busy_timeout=5000")
    db.execute("PRAGMA foreign_keys=ON")
    db.execute("PRAGMA synchronous=FULL")
    db.executescript("BEGIN IMMEDIATE;" + SCHEMA + "PRAGMA user_version=1; COMMIT;")
    return db


def save(request_file, data_dir):
    with open(request_file, encoding="utf-8") as source:
        state = json.loads(source.readline())["args"]["state"]
    db = connect(data_dir)
    db.execute("BEGIN IMMEDIATE")
    stored = [row[0] for row in db.execute("SELECT key FROM workspace_fields")]
    for key in stored:
        if key not in state:
            db.execute("DELETE FROM workspace_fields WHERE key=?1", (key,))
    for key in sorted(state):
        text = "[]" if key == "tasks" else compact(state[key])
        db.execute("INSERT INTO workspace_fields(key,json) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE "
                   "SET json=excluded.json WHERE json<>excluded.json", (key, text))
    seen = set()
    for index, task in enumerate(state.get("tasks", [])):
        task_id = task["id"]
        seen.add(task_id)
        core = {k: v for k, v in task.items() if k not in STORED_APART}
        if "events" in task:
            core["events"] = []
        db.execute("INSERT INTO tasks(id,position,json) VALUES(?1,?2,?3) ON CONFLICT(id) DO UPDATE SET "
                   "position=excluded.position,json=excluded.json WHERE position<>excluded.position OR "
                   "json<>excluded.json", (task_id, index, compact(core)))
        for name in ("messages", "runs", "artifacts"):
            if name in task:
                db.execute("INSERT INTO task_collections(task_id,field,json) VALUES(?1,?2,?3) ON CONFLICT(task_id,field) "
                           "DO UPDATE SET json=excluded.json WHERE json<>excluded.json", (task_id, name, compact(task[name])))
            else:
                db.execute("DELETE FROM task_collections WHERE task_id=?1 AND field=?2", (task_id, name))
        db.execute("DELETE FROM events WHERE task_id=?1", (task_id,))
        events = task.get("events") or []
        if not events:
            continue
        position = db.execute("SELECT COALESCE(MAX(position),-1)+1 FROM events WHERE task_id=?1", (task_id,)).fetchone()[0]
        for event in events:
            if db.execute("SELECT json FROM events WHERE task_id=?1 AND event_id=?2", (task_id, event["id"])).fetchone():
                raise SystemExit("Duplicate event identifier in snapshot; source preserved")
            db.execute("INSERT INTO events(task_id,event_id,position,run_id,member_id,json) VALUES(?1,?2,?3,?4,?5,?6)",
                       (task_id, event["id"], position, event["runId"], event["memberId"], compact(event)))
            position += 1
    for (task_id,) in db.execute("SELECT id FROM tasks").fetchall():
        if task_id not in seen:
            db.execute("DELETE FROM tasks WHERE id=?1", (task_id,))
    db.execute("INSERT OR IGNORE INTO storage_meta(key,value) VALUES('initialized','1')")
    db.execute("COMMIT")


def load(data_dir):
    db = connect(data_dir)
    db.execute("BEGIN DEFERRED")
    result = {key: json.loads(text) for key, text in db.execute("SELECT key,json FROM workspace_fields")}
    if "tasks" in result:
        tasks = []
        for task_id, text in db.execute("SELECT id,json FROM tasks ORDER BY position").fetchall():
            task = json.loads(text)
            for field, value in db.execute("SELECT field,json FROM task_collections WHERE task_id=?1", (task_id,)):
                task[field] = json.loads(value)
            if "events" in task:
                task["events"] = [json.loads(row[0]) for row in
                                  db.execute("SELECT json FROM events WHERE task_id=?1 ORDER BY position", (task_id,))]
            tasks.append(task)
        result["tasks"] = tasks
    db.execute("COMMIT")
    sys.stdout.write(compact(result) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "save":
        save(sys.argv[2], sys.argv[3])
    else:
        load(sys.argv[2])
