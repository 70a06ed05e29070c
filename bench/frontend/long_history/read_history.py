#!/usr/bin/python3
"""The floor for opening a task: Python reading the task's whole stored
history, every event parsed, the way the page's history pages read it.

    read_history.py DATABASE TASK_ID
"""
import json
import sqlite3
import sys


def main():
    database, task_id = sys.argv[1], sys.argv[2]
    connection = sqlite3.connect(database)
    rows = connection.execute("SELECT json FROM events WHERE task_id=? ORDER BY position", (task_id,))
    events = [json.loads(text) for (text,) in rows]
    print(len(events))


if __name__ == "__main__":
    main()
