#!/usr/bin/python3
"""Kills the real pellora at random moments while it works, and checks what is left.

Each loop queues two inbound messages and one due agenda entry (every number is
used once), starts `pellora` against the simulated provider (its timers 100 times
faster, a short request time-out), kills it with SIGKILL after a random pause, and
reads the provider's request log. Every third reply of every service is dropped
(the request is taken, its reply never comes). After the loops one clean run
settles what is left. Then:

  - every inbound message is in int_msgbox once and was answered once (one gateway
    request to its sender) or is on record as a reply of unknown outcome that never
    left (its GidenMesaj row without package id);
  - every package the provider took is in GidenMesaj with its number, or on record
    with an empty msgid; nothing is recorded as taken that the provider did not take;
  - every agenda entry went out at most once and is marked sent;
  - PRAGMA integrity_check is ok.

Prints the numbers and exits 1 when a check fails. Not run by CI (some minutes):

    tools/pellora-kill-loop/kill-loop.py --build build [--loops 150] [--seed 1]
"""
import argparse
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request


def control(base, path, body=None, method=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method or ("POST" if data else "GET"),
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read() or b"null")


def numbers_of(entry):
    parsed = entry.get("parsed", {})
    out = [m.get("number", "") for m in parsed.get("messages", [])]
    numbers = parsed.get("numbers")
    if isinstance(numbers, list):
        out += numbers
    elif isinstance(numbers, str) and numbers:
        out += [n for n in numbers.split(",") if n]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--loops", type=int, default=150)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-pause", type=float, default=1.5)
    ap.add_argument("--hold-ms", type=int, default=150,
                    help="every reply is held this long, so that kills land while requests are on their way")
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    bindir = os.path.join(os.path.abspath(args.build), "bin")

    home = tempfile.mkdtemp(prefix="pellora-kill-loop.")
    config = tempfile.mkdtemp(prefix="pellora-kill-loop-xdg.")
    sim = subprocess.Popen([os.path.join(bindir, "provider-sim"), "--port", "0"], stdout=subprocess.PIPE, text=True)
    base = sim.stdout.readline().strip().rsplit(" ", 1)[-1].rstrip("/")
    env = dict(os.environ, TEXTORIA_HOME=home, XDG_CONFIG_HOME=config, TEXTORIA_SECRET_BACKEND="file",
               TEXTORIA_PROVIDER_URL=base, PELLORA_TEST_SPEEDUP="100", TEXTORIA_REQUEST_TIMEOUT_MS="500",
               QT_QPA_PLATFORM="offscreen")
    try:
        subprocess.run([os.path.join(bindir, "demo-seed")], env=env, check=True, stdout=subprocess.DEVNULL)
        db = sqlite3.connect(os.path.join(home, "data.mdb"), timeout=30)
        db.execute("DELETE FROM GidenMesaj")  # the demo's packages are no sends of this run
        db.execute("DELETE FROM clientconfig")
        db.execute("INSERT INTO clientconfig VALUES ('', '', 'ali', '', 'K7', '1', '', '', '')")
        db.execute("DELETE FROM int_Settings")
        db.execute("INSERT INTO int_Settings VALUES ('1', 'gelen', '', '1', 'Teşekkürler')")
        db.execute("UPDATE OtoMsg SET dgun = '0', evyil = '0', cust = '0'")
        db.commit()
        fd = os.open(os.path.join(home, "secrets.json"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.write(fd, json.dumps({"gateway": "gizli", "inbound": "gelen123"}).encode())
        os.close(fd)
        control(base, "/_sim/account", {"kind": "gateway", "userName": "ali-K7", "password": "gizli",
                                        "credit": 10000000, "originators": [""]})
        control(base, "/_sim/account", {"kind": "inbound", "user": "gelen", "password": "gelen123"})
        control(base, "/_sim/switch", {"service": "", "switch": "dropEvery", "param": "3", "times": 0})
        if args.hold_ms > 0:
            control(base, "/_sim/switch", {"service": "", "switch": "delay", "param": str(args.hold_ms), "times": 0})

        log, seen = [], 0

        def read_log():
            nonlocal seen
            for e in control(base, "/_sim/log?since=%d" % seen):
                log.append(e)
                seen = max(seen, e["seq"])

        senders, agenda = [], []
        kills = 0
        started = time.monotonic()
        for loop in range(args.loops):
            for _ in range(2):
                n = "90532%07d" % len(senders)
                senders.append(n)
                control(base, "/_sim/inbound", {"user": "gelen", "gsmno": n, "msgbody": "bilgi %d" % len(senders)})
            number = "533%07d" % len(agenda)
            agenda.append(number)
            db.execute("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES ('2000-01-01 00:00:00', ?, ?, '0')",
                       (number, "hatirlatma %d" % len(agenda)))
            db.commit()
            p = subprocess.Popen([os.path.join(bindir, "pellora")], env=env, stderr=subprocess.DEVNULL)
            time.sleep(rnd.uniform(0.05, args.max_pause))
            p.send_signal(signal.SIGKILL)
            p.wait()
            kills += 1
            read_log()
        loops_took = time.monotonic() - started

        # One clean run settles what the kills left.
        control(base, "/_sim/switch", method="DELETE")
        p = subprocess.Popen([os.path.join(bindir, "pellora")], env=env, stderr=subprocess.DEVNULL)
        time.sleep(6)
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
        read_log()

        fail = []
        gateway = [e for e in log if e["service"] == "gateway"]
        sent_to = {}
        for e in gateway:
            for n in numbers_of(e):
                sent_to[n[-10:]] = sent_to.get(n[-10:], 0) + 1
        stored = dict(db.execute("SELECT gsmno, count(*) FROM int_msgbox GROUP BY gsmno").fetchall())
        not_stored = [n for n in senders if stored.get(n, 0) == 0]
        stored_twice = [n for n in senders if stored.get(n, 0) > 1]
        answered_twice = [n for n in senders if sent_to.get(n[-10:], 0) > 1]
        unanswered = [n for n in senders if sent_to.get(n[-10:], 0) == 0]
        returns = dict(db.execute("SELECT m.gsmno, count(*) FROM int_return r JOIN int_msgbox m ON m.id = r.g_id "
                                  "GROUP BY m.gsmno").fetchall())
        # A reply recorded but cut off by a kill before its request left: on record, not sent.
        unanswered_off_record = [n for n in unanswered if returns.get(n, 0) == 0]
        agenda_twice = [n for n in agenda if sent_to.get(n, 0) > 1]
        agenda_pending = db.execute("SELECT count(*) FROM Ajanda WHERE status <> '1'").fetchone()[0]

        taken_ids = set()
        for e in gateway:
            body = e.get("reply", {}).get("body", "")
            if body.startswith("ID"):
                taken_ids.add(body[3:].strip())
        rows = db.execute("SELECT msgid FROM GidenMesaj").fetchall()
        logged_ids = {r[0] for r in rows if r[0]}
        empty = sum(1 for r in rows if not r[0])
        missing = taken_ids - logged_ids
        invented = logged_ids - taken_ids
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
        unsettled = db.execute("SELECT count(*) FROM PelloraSend").fetchone()[0]
        # A poll left on its way by the last, clean, stop.
        asking = db.execute("SELECT count(*) FROM PelloraJournal WHERE kind = 'inbound-state' AND "
                            "state LIKE 'asking %'").fetchone()[0]
        notices = open(os.path.join(home, "notices.log"), encoding="utf-8").read() if os.path.exists(
            os.path.join(home, "notices.log")) else ""

        print("loops %d, kills %d, %.1f s (%.2f s a loop)" % (args.loops, kills, loops_took, loops_took / args.loops))
        print("requests: %d gateway, %d inbound (%d REC READ), %d replies dropped"
              % (len(gateway), sum(1 for e in log if e["service"] == "inbound"),
                 sum(1 for e in log if e.get("parsed", {}).get("list") == "REC READ"),
                 sum(1 for e in log if e.get("switch") == "dropEvery")))
        print("inbound: %d queued, %d stored, %d not stored, %d stored twice" %
              (len(senders), sum(min(stored.get(n, 0), 1) for n in senders), len(not_stored), len(stored_twice)))
        print("answers: %d once, %d twice, %d on record but cut off before leaving, %d neither"
              % (len(senders) - len(unanswered) - len(answered_twice), len(answered_twice),
                 len(unanswered) - len(unanswered_off_record), len(unanswered_off_record)))
        print("agenda: %d entries, %d sent twice, %d not marked sent" % (len(agenda), len(agenda_twice), agenda_pending))
        print("packages: %d taken by the provider, %d logged with their number, %d missing from the log, "
              "%d log rows with an empty msgid, %d logged ids the provider never gave"
              % (len(taken_ids), len(taken_ids & logged_ids), len(missing), empty, len(invented)))
        print("notices of sends cut off by a kill: %d; unsettled sends left: %d; polls left unsettled: %d"
              % (notices.count("program durdu"), unsettled, asking))
        print("integrity_check: %s" % integrity)

        if not_stored or stored_twice:
            fail.append("inbound messages not stored once")
        if answered_twice or unanswered_off_record:
            fail.append("inbound messages not answered once")
        if agenda_twice or agenda_pending:
            fail.append("agenda entries sent twice or left pending")
        if len(missing) > empty or invented:
            fail.append("a package taken by the provider is neither logged nor on record")
        if integrity != "ok" or unsettled or asking:
            fail.append("records left unsettled or a damaged file")
        print("RESULT: " + ("ok" if not fail else "FAILED: " + "; ".join(fail)))
        return 0 if not fail else 1
    finally:
        sim.terminate()
        sim.wait()


if __name__ == "__main__":
    sys.exit(main())
