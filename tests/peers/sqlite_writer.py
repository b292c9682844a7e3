#!/usr/bin/python3
"""Another program writing to a SQLite database: holds its write lock for a while.

    sqlite_writer.py DATABASE TRIGGER READY HOLD_SECONDS

Waits until the file TRIGGER exists, then takes the database's write lock (BEGIN IMMEDIATE),
creates the file READY and keeps the lock for HOLD_SECONDS (or until it is killed) before it
commits. The tests start it beside a drain, so that the drain meets the lock at a chosen moment.
"""

import os
import sqlite3
import sys
import time

DATABASE, TRIGGER, READY, HOLD = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])

deadline = time.monotonic() + 120
while not os.path.exists(TRIGGER):
    if time.monotonic() > deadline:
        sys.exit("trigger never came")
    time.sleep(0.02)

con = sqlite3.connect(DATABASE, isolation_level=None, timeout=60)
con.execute("BEGIN IMMEDIATE")
with open(READY, "w", encoding="ascii") as f:
    f.write("locked\n")
time.sleep(HOLD)
con.execute("COMMIT")
con.close()
