#!/usr/bin/python3
"""A new client code saved, the program restarting, and its end on the way.

The real textoria runs as a user has it (its own X server, window manager, D-Bus
session and accessibility bus; the simulated provider; a demo data folder) and is
driven by keys through AT-SPI, as atspi_walk.py drives it: log in, "Program
Ayarları", a new "Client Kodu" (one whose version check offers an update), "Tamam".
The program says the dealer changed and restarts itself: the main window closes,
"Tekrar Başlat" stands for a moment, the new main window loads and its version
check asks "Yeni Versiyon Tespit Edildi...". The program is ended at one moment of
that by one way, drawn from a seed:

  moments  box        the "Bayi Değişikliği" box is open
           restart    a drawn time (0 to 1.5 s) after that box is answered
           question   the version question is open
  ways     sigterm    SIGTERM (a log-out, a shutdown)
           close      alt+F4 to the window in front, again and again, as a user
                      closes everything by the window manager
           yes, no    (at the question) the answer, then SIGTERM

Each case must end cleanly: textoria gone within seconds with exit status 0 and
no heap error in its output, its lock free. Then textoria starts again on the
same folder: the new process takes the lock and comes up with the new client
code's branding (nothing saved before the end is lost), data.mdb whole, its
contacts all there; it too ends cleanly.

The seed is printed; TEXTORIA_RESTART_SEED replays it. CI runs two drawn cases;
TEXTORIA_RESTART_ALL=1 runs every moment with every way.

    atspi_restart.py --textoria B --provider-sim P --demo-seed D [--shots DIR]
"""
import fcntl
import json
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_walk  # noqa: E402  (the session, the program and the reader are the walk's)
from atspi_walk import Program, Reader, Walk, outer, fail_setup  # noqa: E402

NEW_CODE = "İZMİR"          # a client code the simulated provider knows
NEW_NAME = "İzmir İletişim"  # its branding's name, shown in the main window's title
MOMENTS = {"box": ["sigterm", "close"], "restart": ["sigterm", "close"],
           "question": ["sigterm", "close", "yes", "no"]}
HEAP_ERRORS = re.compile(r"munmap_chunk|AddressSanitizer|double free|free\(\): invalid|corrupted|Segmentation fault"
                         r"|Aborted|terminate called")
DRAWN_IN_CI = 2
# A hang guard on the program's end after the way drawn ended it: generous, as
# a busy machine takes seconds where an idle one takes a moment.
ENDS_WITHIN = 60


def sim_account(url, settings):
    body = json.dumps(settings).encode()
    request = urllib.request.Request(url + "/_sim/account", data=body, method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        reply.read()


def sim_version(url, company, version):
    """The version the simulated provider's version check gives for a client code."""
    sim_account(url, {"kind": "config", "company": company, "version": version})


def lock_held(path):
    """Whether some process holds the flock textoria keeps on its lock file."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def data_state(home):
    with sqlite3.connect("file:%s?mode=ro" % os.path.join(home, "data.mdb"), uri=True) as con:
        whole = con.execute("PRAGMA integrity_check").fetchone()[0]
        contacts = con.execute("SELECT COUNT(*) FROM TelDef").fetchone()[0]
        company, kept = con.execute("SELECT company, saveset FROM clientconfig").fetchone() or (None, None)
    return whole, contacts, company, kept


class Case:
    def __init__(self, walk, args, moment, way, delay):
        self.walk, self.r, self.args = walk, walk.r, args
        self.moment, self.way, self.delay = moment, way, delay
        self.name = "%s/%s%s" % (moment, way, " %.2f s" % delay if moment == "restart" else "")
        self.faults = []

    def fault(self, text):
        self.faults.append("%s: %s" % (self.name, text))
        print("FAULT %s: %s" % (self.name, text), flush=True)
        self.walk.shot("restart-fault-%s-%d" % (self.name, len(self.faults)))

    def window_saying(self, known, words, seconds):
        """A new window of textoria with a text that holds `words`."""
        r = self.r

        def says():
            for w in r.windows():
                if w.path in known:
                    continue
                if r.find(w, lambda a: words in (a.get_name() or "")):
                    return w
            return None
        return r.wait_for(says, seconds)

    def attach(self, pid):
        r = self.r
        r.pid, r.app, r.focused = pid, None, None
        if r.wait_for(r.find_app, 60) is None:
            fail_setup("textoria never reached the accessibility bus")

    def run(self, program):
        r, walk = self.r, self.walk
        before = data_state(program.home)
        self.attach(program.textoria.pid)
        walk.log_in(heard=False)
        # The demo user has an account under the new code too, and that code's
        # version check offers an update.
        sim_account(program.url, {"kind": "gateway", "userName": "demo-" + NEW_CODE, "password": "demo123",
                                  "credit": 100, "originators": ["DEMO"]})
        sim_version(program.url, NEW_CODE, "9.9")
        if not walk.open_page("frmAyarlar"):
            return self.fault("no way to the settings page")
        main = walk.main
        password = walk.field(main, "Parola")
        code = walk.field(main, "Client Kodu")
        keep = r.find(main, lambda a: a.get_role_name() == "check box" and a.get_name() == "Bilgilerimi Kaydet")
        if password is None or code is None or keep is None:
            return self.fault("no 'Parola' or 'Client Kodu' field or 'Bilgilerimi Kaydet' box on the settings page")
        if not keep.get_state_set().contains(r.Atspi.StateType.CHECKED):
            r.press(keep)
        r.pump(0.3)
        for field, text in ((password, "demo123"), (code, NEW_CODE)):
            walk.type_into(field, text)  # read back: typed again should a key go astray on a busy machine
        known = [w.path for w in r.windows()]
        save = walk.button(main, "Tamam")
        if save is None or not r.press(save):
            return self.fault("no 'Tamam' a key presses on the settings page")
        box = self.window_saying(known, "Bayi Değişikliği", 30)
        if box is None:
            return self.fault("the new client code was not taken (no 'Bayi Değişikliği' box)")
        walk.shot("restart-box")
        if self.moment != "box":
            known = [w.path for w in r.windows()]
            ok = walk.button(box, "Tamam") or walk.button(box, "OK")
            if ok is None or not r.press(ok):
                return self.fault("the 'Bayi Değişikliği' box has no button a key presses")
            if self.moment == "restart":
                r.pump(self.delay)
            else:
                question = self.window_saying(known, "Yeni Versiyon Tespit Edildi", 40)
                if question is None:
                    return self.fault("the restarted program never asked the version question")
                walk.shot("restart-question")
                if self.way in ("yes", "no"):
                    answer = walk.button(question, "Evet" if self.way == "yes" else "Hayır")
                    if answer is None or not r.press(answer):
                        return self.fault("the version question has no button a key presses")
                    r.pump(1.0)
                    walk.shot("restart-answered-" + self.way)
        self.end(program)
        self.check_ended(program)
        self.check_next_start(program, before)

    def end(self, program):
        p = program.textoria
        if self.way == "close":
            for _ in range(8):
                if p.poll() is not None:
                    return
                self.r.key("alt+F4")
                self.r.pump(1.5)
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)

    def check_ended(self, program):
        p = program.textoria
        try:
            code = p.wait(ENDS_WITHIN)
        except subprocess.TimeoutExpired:
            self.fault("textoria did not end within %d s" % ENDS_WITHIN)
            p.kill()
            p.wait()
            return
        program.log.flush()
        with open(program.log.name, errors="replace") as f:
            said = f.read()
        print("atspi-restart: %s: ended with status %d" % (self.name, code), flush=True)
        if code != 0:
            self.fault("textoria ended with status %d" % code)
        heap = HEAP_ERRORS.search(said)
        if heap:
            self.fault("textoria said '%s' on its way out" % heap.group(0))
        if lock_held(os.path.join(program.home, "textoria.lock")):
            self.fault("the lock is still held after textoria ended")

    def check_next_start(self, program, before):
        r = self.r
        sim_version(program.url, NEW_CODE, "3.5")  # the next start is not asked again
        p = program.start_textoria()
        self.attach(p.pid)
        whole, contacts, company, kept = data_state(program.home)
        if company != NEW_CODE:
            self.fault("the client code saved before the end is lost: data.mdb says %r" % company)
        # Kept login: straight to the main window, with the new code's name; else the login asks.
        if kept == "1":
            shown = lambda w: r.find(w, lambda a: NEW_NAME in (a.get_name() or ""))  # noqa: E731
        else:
            shown = lambda w: w.get_name() == "Textoria Kullanıcı Girişi"  # noqa: E731
        if r.wait_for(lambda: next((w for w in r.windows() if shown(w)), None), 60) is None:
            names = [w.get_name() for w in r.windows()]
            self.fault("the next start does not come up as %s (windows: %s)" % (NEW_CODE, names))
        self.walk.shot("restart-next-start")
        lock = os.path.join(program.home, "textoria.lock")
        try:
            with open(lock) as f:
                holder = int(f.readline())
        except (OSError, ValueError):
            holder = None
        if holder != p.pid or not lock_held(lock):
            self.fault("the next start (pid %d) does not hold the lock (the file names %s)" % (p.pid, holder))
        if whole != "ok" or contacts != before[1]:
            self.fault("data.mdb after the end: %s, %d contacts (before: %d)" % (whole, contacts, before[1]))
        p.send_signal(signal.SIGTERM)
        try:
            if p.wait(ENDS_WITHIN) != 0:
                self.fault("the next start ended with status %d" % p.returncode)
        except subprocess.TimeoutExpired:
            self.fault("the next start did not end within %d s" % ENDS_WITHIN)


def inner(args):
    seed = int(os.environ.get("TEXTORIA_RESTART_SEED") or random.SystemRandom().randrange(1 << 31))
    print("atspi-restart: seed %d (TEXTORIA_RESTART_SEED=%d replays it)" % (seed, seed), flush=True)
    rng = random.Random(seed)
    every = [(m, w) for m, ways in MOMENTS.items() for w in ways]
    chosen = every if os.environ.get("TEXTORIA_RESTART_ALL") else rng.sample(every, DRAWN_IN_CI)
    cases = [(m, w, round(rng.uniform(0.0, 1.5), 2)) for m, w in chosen]
    desktop = Program(args)
    started = time.monotonic()
    faults = []
    try:
        desktop.start_desktop()
        reader = None
        for moment, way, delay in cases:
            program = Program(args)
            try:
                program.run(desktop=False)
                if reader is None:
                    reader = Reader(program.textoria.pid, started + args.bound * len(cases))
                walk = Walk(reader, args.shots)
                case = Case(walk, args, moment, way, delay)
                print("atspi-restart: %s" % case.name, flush=True)
                case.run(program)
                faults += case.faults
            finally:
                program.stop()
        print("atspi-restart: %d cases in %.0f s" % (len(cases), time.monotonic() - started), flush=True)
    finally:
        desktop.stop()
    if faults:
        print("atspi-restart: %d faults (seed %d)" % (len(faults), seed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    arguments = atspi_walk.parse()
    sys.exit(inner(arguments) if arguments.inner else outer(arguments))
