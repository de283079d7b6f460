#!/usr/bin/python3
"""The query window's reads done by a short script: the ids of every received
message newest first and the count of each text, sorted by text; the peer of
bench_querywindow.  query_window.py DATA.MDB"""
import resource
import sqlite3
import sys
import time

start = time.perf_counter()
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
ids = [row[0] for row in db.execute("SELECT id FROM int_msgbox ORDER BY msgdate DESC, id DESC")]
counts = db.execute("SELECT count(*), msg FROM int_msgbox GROUP BY msg").fetchall()
counts.sort(key=lambda c: c[1].casefold())
took = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print("python peer: %7.2f s  peak %6.0f MiB  (%d ids, %d texts)" % (took, peak, len(ids), len(counts)))
