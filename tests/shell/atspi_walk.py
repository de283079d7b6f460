#!/usr/bin/python3
"""What a screen reader hears in the real textoria, read where Orca reads it.

The real program runs on its own X server (Xvfb, with openbox as window manager),
its own D-Bus session and its own accessibility bus (at-spi-bus-launcher), against
the simulated provider and a demo data folder. A keyboard user's Tab goes once
round every window the program opens (the login window, every page and each tab
of it, every dialog in the table below), and every stop is read back through
AT-SPI as a screen reader gets it. It fails on:

  nameless       a stop heard without a name
  misannounced   a stop heard by the name of its window, of a tab or frame around
                 it, or of a label that names another control; an object told
                 focused (what a screen reader finds when it looks for the focus)
                 that is not the stop the keys are on, such as a box's row of buttons
  duplicate      two stops of one window view heard by one name
  repeated       a Tab that leaves the focus where it was (heard as the same stop again)
                 with no sign; a Tab the program refuses with its sign (the bell) while
                 it works in the window is right, and is pressed again once the work ends
  unreachable    a button shown and enabled that no Tab reaches and no key presses
  menu           a field menu opened by Space at its button that drops elsewhere
  left open      a window still shown after the step that opened it was done (a box
                 over the main window refuses the focus to every later step)
  no answer      an AT-SPI call the program did not answer; an object that went away
                 is asked again (the step done again) only while the program works

The order the pages and dialogs are visited in is shuffled by a seed (printed;
TEXTORIA_ATSPI_SEED replays one): what a stop is called must not depend on what
was open before. Missing tools are a failure, never a skip.

    atspi_walk.py --textoria B --provider-sim P --demo-seed D --box-gallery G [--shots DIR]

Then every kind of box (one, two or three buttons, each icon, the input box) is
shown by box-gallery, a process built as textoria's main, in a drawn order with
drawn texts and keys, and heard: its title and text, then the button that has
the keys; the answer the box gives must be the button heard.

TEXTORIA_ATSPI_ONLY=frmTelDef,VeriAl2 walks only those pages, dialogs and flows (the login too;
"boxes" for the boxes); TEXTORIA_ATSPI_BOX_ROUNDS=N goes N times over the table of boxes;
TEXTORIA_ATSPI_VERBOSE=1 prints every stop heard.
"""
import argparse
import ctypes
import ctypes.util
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)

NEEDED_PROGRAMS = ["xvfb-run", "Xvfb", "dbus-run-session", "openbox", "xdotool"]
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# How each page is reached: the navigation bar's button, then the link of its bar.
PAGES = {
    "frmTelDef": ["Telefon Defteri"],
    "frmSMSSend": ["SMS Gönder", "Hızlı SMS"],
    "frmKaySMS": ["SMS Gönder", "Kayıtlara SMS"],
    "frmGrupSMS": ["SMS Gönder", "Gruplara SMS"],
    "frmDosyaSMS": ["SMS Gönder", "Dosyadan SMS"],
    "frmExtSMS": ["SMS Gönder", "Dış Kaynaktan SMS"],
    "frmInteractiveSMS": ["İnteraktif SMS"],
    "frmSMSReport": ["SMS Raporları"],
    "frmOtoMsg": ["Otomatik Mesajlar"],
    "frmBrowser": ["Online Servisler"],
    "frmKayMMS": ["MMS İşlemleri", "Kayıtlara MMS"],
    "frmGrupMMS": ["MMS İşlemleri", "Gruplara MMS"],
    "frmDosyaMMS": ["MMS İşlemleri", "Dosyadan MMS"],
    "frmMMSREport": ["MMS İşlemleri", "MMS Raporları"],
    "frmAyarlar": ["Program Ayarları"],
}

# The dialogs and windows of their own: the page they open from, then the
# buttons pressed with Space one after the other (each on the tab named, when
# the window has tabs); the window the last one opens is walked.
DIALOGS = [
    ("frmAbout", None, [(None, "Program Hakkında")]),
    ("frmTelDefKisi", "frmTelDef", [("Kayıtlar", "Kişi Ekle")]),
    ("frmCustomFieldChange", "frmTelDef",
     [("Kayıtlar", "Kişi Ekle"), ("Özel Tanımlar", "Özel Tanımlı Alanları Yeniden İsimlendir")]),
    ("frmSorgu", "frmTelDef", [("Kayıtlar", "Gelişmiş Arama")]),
    ("frmYeniGrup", "frmTelDef", [("Gruplar", "Ekle")]),
    ("frmGrupKisiEkle", "frmTelDef", [("Gruplar", "Gruba Kişi Ekle")]),
    ("frmAjandaGir", "frmOtoMsg", [("Ajandam", "Yeni")]),
    ("frmGsmEkle", "frmOtoMsg", [("Ajandam", "Yeni"), (None, "Telefon Defteri")]),
    ("frmOtoMsgCustF", "frmOtoMsg", [("Otomatik SMS", "Ekle")]),
    ("frmInteractiveSMSprm", "frmInteractiveSMS", [("Geri Dönüş Ayarları", "Yeni")]),
    ("frmInteractiveGraf", "frmInteractiveSMS", [("İşlemler / Mesajlar", "Sorgula - Grafik")]),
    ("frmGrafik", "frmSMSReport", [("Bir SMS Gönderimine Ait Rapor", "Grafik Göster")]),
]

# Windows reached only through what the user does before them: a data source
# chosen, a list filled, a file picked, a send asked for. Each is a page to
# start from and steps done by keys, as a keyboard user does them:
#   ("open", tab, button)    Space on the button; the window it opens is the one worked in
#   ("press", tab, button)   Space on the button; the same window shows what comes next
#   ("answer", button)       Space on a button of a box or dialog that closes it; with "opens"
#                            after it, the window it opens instead is the one worked in
#   ("type", field, text)    the text typed into the field heard by that name (None: the focused one)
#   ("key", key)             a key that closes the window worked in
#   ("walk", name)           the window worked in is walked as the steps left it
#   ("views", name)          the same, then on each other tab of it, as a dialog of the table above
# "{db}" stands for a SQLite outside file and "{picture}" for a GIF the walk makes.
FLOWS = [
    ("VeriAl2", "frmTelDef", [
        ("open", "Kayıtlar", "Dış Veri Al"),
        ("views", "frmVeriAl"),
        ("open", "Dış Kaynaktan", "Bağlantı Oluştur"),
        ("type", "Veritabanı Dosyası", "{db}"),
        ("answer", "Tamam"),
        ("open", None, "İleri ->"),
        ("walk", "VeriAl2"),
    ]),
    ("frmSMSfinal", "frmExtSMS", [
        ("open", None, "Bağlantı Oluştur"),
        ("views", "OutsideConnectionDialog"),
        ("type", "Veritabanı Dosyası", "{db}"),
        ("answer", "Tamam"),
        ("press", None, "İleri ->"),
        ("walk", "frmExtSMS/2"),
        ("type", "Mesaj", "Toplantı yarın saat onda."),
        ("press", None, "İleri ->"),
        ("walk", "frmSMSfinal"),
        ("open", None, "Gönder"),
        ("walk", "Mesaj Gönderim Onayı"),
        ("answer", "Evet", "opens"),
        ("walk", "SMS gönderim sonucu"),
    ]),
    ("frmMMSFinal", "frmKayMMS", [
        ("press", None, "Tümünü Ekle"),
        ("type", "MMS Açıklama Metni", "Yeni sezon"),
        ("press", None, "İleri"),
        ("walk", "frmMMSFinal"),
        ("open", None, "Bilgisayarımdan Dosya Seç"),
        ("type", None, "{picture}"),
        ("key", "Return"),
        ("open", None, "Önizleme"),
        ("walk", "frmMMSPrv"),
        ("key", "Escape"),
        ("open", None, "Gönder"),
        ("walk", "MMS gönderim sonucu"),
    ]),
]

# A button whose name says it adds a field drops the field menu: opened by
# Space, the menu stands at the button.
FIELD_MENU = re.compile(r"Alan Ekle")


# Every kind of box the program's shared prompt shows, heard in box-gallery (a
# process built as textoria's main): one, two or three buttons, each icon, a
# question, a piece of information, an error, and the input box, plain and
# masked. The captions each row of buttons shows and the answer each gives.
BOX_ICONS = ["None", "Information", "Warning", "Critical", "Question"]
BOX_BUTTONS = {"Ok": ["Tamam"], "OkCancel": ["Tamam", "İptal"], "YesNo": ["Evet", "Hayır"],
               "YesNoCancel": ["Evet", "Hayır", "İptal"]}
BOX_ANSWERS = {"Tamam": "Ok", "İptal": "Cancel", "Evet": "Yes", "Hayır": "No"}
# What the keys give when no button is pressed: Escape.
BOX_ESCAPE = {"Ok": "Ok", "OkCancel": "Cancel", "YesNo": "No", "YesNoCancel": "Cancel"}
# The boxes the issue named, first: a single "Tamam" heard as a nameless panel.
BOX_NAMED = [
    ("message", "Information", "Ok", "Uyarı", "Görüntülenecek grafik rapor bulunamadı."),
    ("message", "Information", "Ok", "Uyarı", "Yazıcıya gönderilecek rapor bulunamadı."),
]
# The texts a box is drawn with: one line, a long line that wraps, several
# lines, Turkish letters, a text that looks like markup, data with quotes.
BOX_TEXTS = [
    "Kayıt bulunamadı.",
    "Seçili Kayıtları Silmek İstediğinizden Emin misiniz? " * 4,
    "Gönderim tamamlandı.\nGönderilen: 12\nReddedilen: 0",
    "İŞLEM ÇOK UZUN SÜRDÜ: ığüşöç İĞÜŞÖÇ",
    "<b>Müşteriler</b> grubu & <i>Personel</i>",
    "\"Ankara\" şehrindeki 'Ayşe' kişisi silinsin mi?",
]
BOX_TITLES = ["Uyarı", "Textoria", "Mesaj Gönderim Onayı", "Program Ayarları - Yedekleme"]
BOX_TYPED = ["İzmir şubesi", "Kampanya 2024", "şifre123"]


def box_kinds(rng, rounds=1):
    """The generated table of boxes: every row of buttons with every icon, and
    the input box plain and masked, each with a drawn text, title, the number
    of Tabs before the answer and the key that gives it; the named ones first.
    `rounds` times over the table (TEXTORIA_ATSPI_BOX_ROUNDS, 1 in CI)."""
    kinds = [("message", icon, buttons) for buttons in BOX_BUTTONS for icon in BOX_ICONS]
    kinds += [("input", masked) for masked in ("0", "1")]
    kinds *= rounds
    rng.shuffle(kinds)
    cases = []
    for kind in kinds:
        case = {"kind": kind[0], "title": rng.choice(BOX_TITLES), "text": rng.choice(BOX_TEXTS),
                "tabs": rng.randrange(0, 5), "key": rng.choice(["space", "Return", "Escape"])}
        if kind[0] == "message":
            case.update(icon=kind[1], buttons=kind[2])
        else:
            case.update(masked=kind[1], typed=rng.choice(BOX_TYPED), default=rng.choice(["", "Açıklama"]))
        cases.append(case)
    named = [{"kind": k, "icon": i, "buttons": b, "title": t, "text": x, "tabs": n, "key": "space"}
             for (k, i, b, t, x), n in zip(BOX_NAMED, (1, 3))]
    return named + cases


def box_line(case):
    if case["kind"] == "message":
        fields = ["message", case["icon"], case["buttons"], case["title"], case["text"]]
    else:
        fields = ["input", case["masked"], case["title"], case["text"], case["default"]]
    return "\t".join(f.replace("\n", "\\n") for f in fields)


def describe_case(case):
    if case["kind"] == "message":
        return "box %s/%s %r" % (case["buttons"], case["icon"], case["text"][:30])
    return "input box%s %r" % (" (masked)" if case["masked"] == "1" else "", case["text"][:30])


def fail_setup(why):
    print("atspi-walk: " + why, file=sys.stderr)
    sys.exit(2)


def outer(args):
    """Starts an X server and a D-Bus session of its own and runs the walk in them."""
    for program in NEEDED_PROGRAMS:
        if not shutil.which(program):
            fail_setup(program + " is missing (scripts/install-deps installs it)")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        fail_setup(BUS_LAUNCHER + " is missing (at-spi2-core)")
    env = dict(os.environ)
    for leaked in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(leaked, None)
    command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
               sys.executable, os.path.abspath(sys.argv[0]), "--inner"] + sys.argv[1:]
    return subprocess.call(command, env=env)


class Program:
    """The processes of one walk: window manager, accessibility bus, simulator, textoria."""

    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="atspi-walk-")
        self.processes = []

    def start(self, command, **kw):
        p = subprocess.Popen(command, **kw)
        self.processes.append(p)
        return p

    def start_desktop(self):
        give_turkish_letters_keys()
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.start([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, desktop=True):
        """The window manager and accessibility bus (once a session), the data, the simulator, textoria."""
        if desktop:
            self.start_desktop()
        env = dict(os.environ, TEXTORIA_HOME=self.home)
        seeded = subprocess.run([self.args.demo_seed], env=env, capture_output=True, text=True)
        if seeded.returncode != 0:
            fail_setup("demo-seed: " + seeded.stderr)
        sim = self.start([self.args.provider_sim, "--port", "0", "--demo"], stdout=subprocess.PIPE, text=True)
        line = sim.stdout.readline()
        found = re.search(r"listening on (\S+)", line)
        if not found:
            fail_setup("the simulated provider did not start: " + line)
        self.url = found.group(1).rstrip("/")
        env.update({
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "TEXTORIA_SECRET_BACKEND": "file",
            "TEXTORIA_PROVIDER_URL": self.url,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-logging --log-level=3",
            "LANG": "C.UTF-8",
        })
        self.env = env
        self.log = open(os.path.join(self.home, "textoria.log"), "w")
        self.start_textoria()

    def start_textoria(self):
        self.textoria = self.start([self.args.textoria], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        return self.textoria

    def made_files(self):
        """What the flows pick: an outside SQLite table of customers and a picture."""
        import sqlite3
        db = os.path.join(self.home, "musteriler.db")
        with sqlite3.connect(db) as con:
            con.execute("CREATE TABLE Musteriler (GsmNo TEXT, Ad TEXT, Sehir TEXT)")
            con.executemany("INSERT INTO Musteriler VALUES (?, ?, ?)",
                            [("53%08d" % (1000000 + i * 7919), "Müşteri %d" % i, "İzmir") for i in range(40)])
        picture = os.path.join(self.home, "kampanya.gif")
        with open(picture, "wb") as f:  # a 1x1 GIF
            f.write(b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00"
                    b"\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
        return {"db": db, "picture": picture}

    def stop(self):
        if getattr(self, "textoria", None) and self.textoria.poll() is None:
            self.textoria.send_signal(signal.SIGTERM)
            try:
                self.textoria.wait(60)
            except subprocess.TimeoutExpired:
                self.textoria.kill()
        # Pellora, started by textoria: its lock names its process.
        try:
            with open(os.path.join(self.home, "pellora.lock")) as lock:
                pid = int(lock.readline())
            os.kill(pid, signal.SIGTERM)
        except (OSError, ValueError):
            pass
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.home, ignore_errors=True)


# The Turkish letters a US keyboard map lacks, as X keysyms.
TURKISH_KEYSYMS = {"İ": 0x2a9, "ı": 0x2b9, "Ş": 0x1aa, "ş": 0x1ba, "Ğ": 0x2ab, "ğ": 0x2bb,
                   "Ç": 0xc7, "ç": 0xe7, "Ö": 0xd6, "ö": 0xf6, "Ü": 0xdc, "ü": 0xfc}


KEEP_X_CONNECTION = []


def give_turkish_letters_keys():
    """Puts each Turkish letter on a key of its own that the map leaves empty,
    once, before textoria starts, as a Turkish keyboard has them.

    Without it xdotool types such a letter by rebinding a spare key for a
    moment and binding it back: on a busy machine the program may read the
    key after the map has changed back, and the letter is lost (typed 'İZMİR',
    the field held 'ZMİR')."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    # Held open for the session: an X server left without clients resets,
    # and its keyboard map with it.
    display = x.XOpenDisplay(None)
    if not display:
        fail_setup("no X display to give the Turkish letters keys on")
    KEEP_X_CONNECTION.append((x, display))
    low, high = ctypes.c_int(), ctypes.c_int()
    x.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
    count = high.value - low.value + 1
    per = ctypes.c_int()
    table = x.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
    present = {table[i] for i in range(count * per.value)}
    empty = [low.value + k for k in range(count)
             if all(table[k * per.value + j] == 0 for j in range(per.value))]
    x.XFree(table)
    wanted = [sym for sym in TURKISH_KEYSYMS.values() if sym not in present]
    # The highest empty keys: xdotool's own spare key is the first it finds empty.
    keys = empty[len(empty) - len(wanted):] if len(empty) > len(wanted) else []
    if wanted and not keys:
        fail_setup("the X keyboard map has no empty keys for the Turkish letters")
    for code, sym in zip(keys, wanted):
        one = (ctypes.c_ulong * 2)(sym, sym)
        x.XChangeKeyboardMapping(display, code, 2, one, 1)
    x.XSync(display, 0)


class Bells:
    """The X server's bell, heard through XKB's notices of it.

    The program rings it (with the wait cursor, and a word in the wait box when
    one is up) for each press or key it refuses while it works in a window: a
    Tab refused so is the program's right answer, a Tab with no answer at all
    is a key dropped without a sign."""
    XkbUseCoreKbd = 0x0100
    XkbBellNotify = 8
    XkbBellNotifyMask = 1 << 8

    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XkbQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 5
        x.XkbSelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XBell.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display to hear the bell on")
        opcode, event, error = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        major, minor = ctypes.c_int(1), ctypes.c_int(0)
        if not x.XkbQueryExtension(self.display, ctypes.byref(opcode), ctypes.byref(event), ctypes.byref(error),
                                   ctypes.byref(major), ctypes.byref(minor)):
            raise RuntimeError("the X server has no XKB: its bell cannot be heard")
        self.event_base = event.value
        x.XkbSelectEvents(self.display, self.XkbUseCoreKbd, self.XkbBellNotifyMask, self.XkbBellNotifyMask)
        x.XFlush(self.display)
        self.rung = 0
        self._event = (ctypes.c_long * 24)()

    def poll(self):
        """Bells heard since the listener began."""
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self._event)
            raw = ctypes.cast(self._event, ctypes.POINTER(ctypes.c_int))
            # XkbAnyEvent: type (int), serial, send_event, display, time, then xkb_type (int at byte 40)
            if raw[0] == self.event_base and raw[10] == self.XkbBellNotify:
                self.rung += 1
        return self.rung


class Reader:
    """The program as a screen reader sees it on the accessibility bus."""

    def __init__(self, pid, deadline):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self.Atspi, self.GLib = Atspi, GLib
        Atspi.init()
        self.pid = pid
        self.deadline = deadline
        self.focused = None
        self.focus_count = 0
        self.listener = Atspi.EventListener.new(self._on_focus)
        self.listener.register("object:state-changed:focused")
        self.app = None
        self.bells = Bells()

    def _on_focus(self, event):
        try:
            if event.detail1 == 1 and event.source.get_process_id() == self.pid:
                self.focused = event.source
                self.focus_count += 1
        except Exception:
            pass

    def pump(self, seconds):
        end = time.monotonic() + seconds
        ctx = self.GLib.MainContext.default()
        while time.monotonic() < end:
            while ctx.pending():
                ctx.iteration(False)
            time.sleep(0.01)
        while ctx.pending():
            ctx.iteration(False)

    def check_time(self):
        if time.monotonic() > self.deadline:
            raise TimeoutError("the walk ran past its bound")

    def wait_for(self, what, seconds=20.0, pace=0.005):
        """`what()` once it is true, else its last value after `seconds`; `pace`
        between looks (a slow look, a tree walked, is taken less often)."""
        end = time.monotonic() + seconds
        ctx = self.GLib.MainContext.default()
        while True:
            self.check_time()
            while ctx.pending():
                ctx.iteration(False)
            found = what()
            if found or time.monotonic() > end:
                return found
            time.sleep(pace)

    def find_app(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    self.app = app
                    return app
            except Exception:
                continue
        return None

    def windows(self):
        """The windows shown, but for the wait box: a sign of work, not a window the user walks."""
        return [w for w in self.all_windows() if not self.is_wait_box(w)]

    def all_windows(self):
        out = []
        if not self.app:
            return out
        for i in range(self.app.get_child_count()):
            w = self.app.get_child_at_index(i)
            if w is not None and self.showing(w):
                out.append(w)
        return out

    def is_wait_box(self, window):
        """The program's one wait box (its progress while it works: frmBekle)."""
        try:
            ident = window.get_accessible_id() or ""
        except Exception:
            ident = ""
        if ident.split(".")[-1] == "frmBekle":
            return True
        try:  # a Qt without accessible ids: the box's bar sits right in it
            return any((window.get_child_at_index(i) or window).get_role_name() == "progress bar"
                       for i in range(min(window.get_child_count(), 20)))
        except Exception:
            return False

    def wait_box(self):
        return next((w for w in self.all_windows() if self.is_wait_box(w)), None)

    def wait_work(self, where):
        """Until the wait box is gone: the work ends by itself (its "Vazgeç" is
        never pressed). Bounded by the walk's own bound, not by a guess."""
        if self.wait_box() is None:
            return False
        print("atspi-walk: %s: waits for the program's work to end" % where, flush=True)
        self.wait_for(lambda: self.wait_box() is None, self.deadline - time.monotonic(), pace=0.1)
        return True

    def cpu_seconds(self):
        """The CPU time the program has used (user and system), from /proc."""
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return 0.0

    def showing(self, acc):
        try:
            states = acc.get_state_set()
            return states.contains(self.Atspi.StateType.SHOWING) and states.contains(self.Atspi.StateType.VISIBLE)
        except Exception:
            return False

    def sensitive(self, acc):
        try:
            return acc.get_state_set().contains(self.Atspi.StateType.SENSITIVE)
        except Exception:
            return False

    def window_of(self, acc):
        w = acc
        while w is not None:
            parent = w.get_parent()
            if parent is None or parent.get_role() == self.Atspi.Role.APPLICATION:
                return w
            w = parent
        return None

    def ancestors(self, acc):
        out = []
        p = acc.get_parent()
        while p is not None and p.get_role() != self.Atspi.Role.APPLICATION:
            out.append(p)
            p = p.get_parent()
        return out

    # Lists, tables and trees hold their rows as children: a reader does not Tab through them.
    LEAF_ROLES = ("table", "tree table", "list", "list box", "tree", "document web", "document frame",
                  "menu", "popup menu", "combo box", "spin button", "text", "entry", "page tab list")

    def walk_tree(self, acc, depth=0):
        if acc is None or depth > 40:
            return
        yield acc
        if acc.get_role_name() in self.LEAF_ROLES:
            return
        for i in range(min(acc.get_child_count(), 400)):
            child = acc.get_child_at_index(i)
            if child is not None and self.showing(child):
                yield from self.walk_tree(child, depth + 1)

    def find(self, root, pred):
        for acc in self.walk_tree(root):
            try:
                if pred(acc):
                    return acc
            except Exception:
                continue
        return None

    # Single keys go through the accessibility bus's own key synthesis (no
    # process per key); chords and typing through xdotool.
    KEYSYMS = {"Tab": 0xff09, "Escape": 0xff1b, "Return": 0xff0d, "space": 0x20, "Down": 0xff54, "Right": 0xff53,
               "Left": 0xff51}

    def key(self, name):
        if name in self.KEYSYMS:
            self.Atspi.generate_keyboard_event(self.KEYSYMS[name], None, self.Atspi.KeySynthType.SYM)
            return
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)

    def type(self, text):
        # The Turkish letters have keys of their own (give_turkish_letters_keys);
        # another letter the map lacks is typed through a key xdotool maps for
        # it at that moment: slower, or the next letter may take its key.
        delay = "8" if all(c.isascii() or c in TURKISH_KEYSYMS for c in text) else "60"
        subprocess.run(["xdotool", "type", "--delay", delay, text], check=False)

    # A bound on a wait for a sign that comes at once on an idle machine: on a
    # busy one the program may take seconds to answer.
    FOCUS_WAIT = 10.0

    def focus(self, acc):
        """The keyboard focus put on the control, told back by the program."""
        comp = acc.get_component_iface()
        if comp is None:
            return False

        def there():
            # A tab list's focus may be told as that of its chosen tab.
            try:
                return self.focused is not None and (same(self.focused, acc) or same(self.focused.get_parent(), acc))
            except Exception:  # what had the focus has gone (a window closed meanwhile)
                return False
        if there():
            return True
        for attempt in range(3):
            comp.grab_focus()
            if self.wait_for(there, self.FOCUS_WAIT if attempt == 0 else self.FOCUS_WAIT / 2, pace=0.02):
                return True
            # A window left inactive when the one over it closed takes no focus
            # until the window manager makes it active again, as a click would.
            self.activate(acc)
        return False

    def working(self, seconds=1.0):
        """Whether the program is still at work: its wait box is up, or it
        takes CPU time of its own while the walk asks nothing of it."""
        if self.wait_box() is not None:
            return True
        before = self.cpu_seconds()
        self.pump(seconds)
        return self.cpu_seconds() - before >= 0.05

    def activate(self, acc):
        try:
            window = self.window_of(acc)
            try:
                if self.focused is not None and same(self.window_of(self.focused), window):
                    # The window has the focus already: activated again, a page
                    # would take it as a new visit (and fetch anew).
                    return
            except Exception:
                pass  # what had the focus has gone with its window
            name = window.get_name() or ""
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                   capture_output=True, text=True, timeout=5).stdout.split()
            for xid in found:
                title = subprocess.run(["xdotool", "getwindowname", xid], capture_output=True, text=True,
                                       timeout=5).stdout.strip()
                if title == name:
                    subprocess.run(["xdotool", "windowactivate", "--sync", xid], check=False, timeout=5,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    break
            else:
                print("atspi-walk: no X window of textoria is called '%s' (%d shown)" % (name, len(found)),
                      flush=True)
        except Exception:
            pass

    def press(self, acc):
        """Space on the control, as a keyboard user presses a button."""
        if not self.focus(acc):
            return False
        self.key("space")
        return True


def same(a, b):
    # One program on the bus: an object's path names it.
    try:
        return a is b or (a is not None and b is not None and a.path == b.path)
    except Exception:
        return False


def heard_name(Atspi, acc):
    """The name a screen reader says: the control's own, else its label's (labelled-by)."""
    name = " ".join((acc.get_name() or "").split())
    if name:
        return name
    for rel in acc.get_relation_set() or []:
        if rel.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(rel.get_n_targets()):
                label = " ".join((rel.get_target(i).get_name() or "").split())
                if label:
                    return label
    return ""


def norm(name):
    return re.sub(r"\s*:\s*$", "", " ".join((name or "").split())).casefold()


def describe(acc):
    try:
        return "[%s] '%s'" % (acc.get_role_name(), acc.get_name())
    except Exception:
        return "[gone]"


class Walk:
    def __init__(self, reader, shots):
        self.r = reader
        self.Atspi = reader.Atspi
        self.faults = []
        self.stops_seen = 0
        self.shots = shots
        self.main = None
        self.verbose = bool(os.environ.get("TEXTORIA_ATSPI_VERBOSE"))

    def fault(self, where, kind, text):
        line = "%s: %s: %s" % (where, kind, text)
        if line not in self.faults:
            self.faults.append(line)
            print("FAULT " + line, flush=True)

    def label_texts(self, window):
        """Labels of the window that name some control: text -> the controls they name."""
        named = {}
        for acc in self.r.walk_tree(window):
            if acc.get_role_name() != "label":
                continue
            for rel in acc.get_relation_set() or []:
                if rel.get_relation_type() == self.Atspi.RelationType.LABEL_FOR:
                    targets = [rel.get_target(i) for i in range(rel.get_n_targets())]
                    named.setdefault(norm(acc.get_name()), []).extend(targets)
        return named

    def stop_now(self):
        """The focused stop; a tab list stands for its chosen tab, which a reader
        names; a table the keys are in for its current row, told after the
        table's own name."""
        acc = self.r.focused
        try:
            if acc is not None and acc.get_role_name() == "page tab list":
                chosen = self.current_tab(acc)
                if chosen >= 0:
                    return acc.get_child_at_index(chosen)
            if acc is not None and acc.get_role_name() == "table cell":
                table = self.list_of(acc)
                if table is not None and table.get_role_name() == "table" and \
                        table.get_state_set().contains(self.Atspi.StateType.FOCUSED):
                    return table
        except Exception:
            pass
        return acc

    def list_of(self, row):
        """The list, table or tree a row of it is in (None: none)."""
        holder = row
        while holder is not None and holder.get_role_name() not in self.LISTS:
            holder = holder.get_parent()
        return holder

    def row_told(self, where, table):
        """A Tab into a table with rows tells, after the table, its current row:
        the user hears where the arrow keys start from."""
        r = self.r
        try:
            rows = table.get_table_iface().get_n_rows()
        except Exception:
            return
        if rows <= 0:
            return

        def told():
            try:
                return r.focused is not None and r.focused.get_role_name() == "table cell" and \
                    same(self.list_of(r.focused), table)
            except Exception:
                return False
        if not r.wait_for(told, 10.0):
            self.fault(where, "unheard row", "a Tab into %s tells none of its %d rows" % (describe(table), rows))

    def told_focused(self, stop, whole):
        """What a screen reader finds focused when it looks for it (as it does
        when a window comes up, or when a key moves nothing, as a Tab in a box
        of one button): the first object, in the window's order, that says it
        is focused. Looked for around the stop (the objects that hold it come
        before it), or in the whole of a box."""
        FOCUSED = self.Atspi.StateType.FOCUSED
        window = self.r.window_of(stop)
        if whole or window.get_role_name() == "alert":
            return self.r.find(window, lambda a: a.get_state_set().contains(FOCUSED))
        return next((a for a in reversed(self.r.ancestors(stop)) if a.get_state_set().contains(FOCUSED)), None)

    def told_as_stop(self, where, stop, whole=False):
        """The object that says it is focused is the stop the keys are on (a
        row of buttons, a tab widget that says so too is found first, and is
        heard as a nameless panel while the keys are on its button or tab)."""
        try:
            holder = self.told_focused(stop, whole)
            if holder is None or same(holder, stop):
                return
            if stop.get_role_name() == "page tab" and same(holder, stop.get_parent()):
                return  # a tab list is heard by its chosen tab
            if stop.get_role_name() == "table cell" and same(holder, self.list_of(stop)):
                return  # a table the keys are in is heard, then its current row
            if holder.get_role_name() == "filler" and not heard_name(self.Atspi, holder) and any(
                    (stop.get_child_at_index(i) or stop).get_role_name() == "document web"
                    for i in range(min(stop.get_child_count(), 4))):
                # A web view is told focused with its page: its interface is the
                # web engine's own, and the page's content is heard through it.
                return
            if not heard_name(self.Atspi, holder):
                self.fault(where, "nameless", "%s is told focused, the keys are on %s" % (describe(holder), describe(stop)))
            self.fault(where, "misannounced", "%s is told focused, the keys are on %s" % (describe(holder), describe(stop)))
        except Exception:
            pass  # gone while asked: the window closed under the look

    def tab_round(self, where, limit=150):
        """Tab once round the window from the focused stop; the stops met, in order."""
        r = self.r
        start = self.stop_now()
        if start is None:
            self.fault(where, "nameless", "no control has the focus")
            return []
        self.told_as_stop(where, start)
        stops = [start]
        stuck = 0
        since = r.bells.poll()
        moves = 0
        while moves < limit:
            r.check_time()
            before, rung = r.focus_count, r.bells.poll()
            if not stuck:
                since = rung
            r.key("Tab")
            # A Tab in a window of several stops is told (a focus, or the bell
            # of a refusal): waited for generously. In a window of one stop so
            # far nothing may be told, and a short look does.
            r.wait_for(lambda: r.focus_count > before or r.bells.poll() > rung, 10.0 if len(stops) > 1 else 2.0,
                       pace=0.01)
            now = self.stop_now()
            if r.focus_count == before and r.bells.poll() > rung:
                # Refused with the program's sign while it works in the window:
                # once its work is done the same Tab is pressed again.
                self.refused(where)
                stuck = 0
                continue
            moves += 1
            self.told_as_stop(where, now)
            if r.focus_count > before and not same(now, stops[-1]) and now.get_role_name() == "table":
                self.row_told(where, now)
            if r.focus_count == before or same(now, stops[-1]):
                stuck += 1
                # A window of one stop (a box with one button) has nowhere else to go.
                if stuck > (3 if len(stops) > 1 else 1):
                    # The main window is never one stop: Tabs that stay there were
                    # held back by work of the page, and their sign may come late.
                    late = 10.0 if len(stops) > 1 or same(r.window_of(start), self.main) else 1.0
                    if self.refused_late(where, stuck, since, late):
                        stuck = 0
                        continue
                    if len(stops) > 1:
                        self.fault(where, "repeated", "the focus stays on " + describe(stops[-1]))
                    break
                continue
            if stuck and not self.refused_late(where, stuck, since, 10.0):
                self.fault(where, "repeated", "%d Tabs stay on %s" % (stuck, describe(stops[-1])))
            stuck = 0
            # The focus chain is a ring: round once a stop comes again. What was
            # focused before the first Tab and never comes again is not on it.
            again = next((k for k, seen in enumerate(stops) if same(seen, now)), None)
            if again is not None:
                return stops[again:]
            stops.append(now)
        return stops

    def refused(self, where):
        """A Tab refused with the sign: the work in the window goes on to its end."""
        r = self.r
        print("atspi-walk: %s: a Tab refused while the program works" % where, flush=True)
        if not r.wait_work(where):
            # No box yet (a short wait shows none): the next Tab asks again.
            r.pump(0.2)

    def refused_late(self, where, tabs, since, seconds):
        """Whether each of `tabs` Tabs that left the focus where it was got the
        refusal's sign. A synchronous wait holds keys back and refuses them as it
        ends, so the sign is waited for (a bound only on the way to a fault)."""
        r = self.r
        if not r.wait_for(lambda: r.bells.poll() - since >= tabs, seconds, pace=0.05):
            return False
        self.refused(where)
        return True

    def check_view(self, where, window):
        r = self.r
        r.wait_work(where)
        began = time.monotonic()
        stops = self.tab_round(where)
        if self.verbose:
            print("  %s: %d stops, Tab round %.1f s: %s" % (where, len(stops), time.monotonic() - began,
                                                         ", ".join(describe(x) for x in stops[:40])), flush=True)
        self.stops_seen += len(stops)
        labels = self.label_texts(window)
        names = {}
        for stop in stops:
            try:
                name = heard_name(self.Atspi, stop)
                role = stop.get_role_name()
            except Exception:
                continue
            text = describe(stop)
            if not name:
                self.fault(where, "nameless", text)
                continue
            around = r.ancestors(stop)
            if around and around[-1].path != window.path:
                continue  # a Tab into a window of its own (a popup) is walked there
            for outer_acc in around:
                if role == "page tab" and outer_acc.get_role_name() == "page tab list":
                    continue  # a tab list is named by its chosen tab: the same thing
                if norm(outer_acc.get_name()) == norm(name):
                    self.fault(where, "misannounced", "%s heard by the name of %s" % (text, describe(outer_acc)))
                    break
            others = labels.get(norm(name), [])
            if others and not any(same(t, stop) or any(same(t, a) for a in around) for t in others):
                self.fault(where, "misannounced", "%s heard by the label of %s" % (text, describe(others[0])))
            other = names.get(norm(name))
            if other is not None and not same(other, stop):
                self.fault(where, "duplicate", "%s and %s" % (describe(other), text))
            names[norm(name)] = stop
        self.check_buttons(where, window, stops)
        for stop in stops:
            if stop.get_role_name() in BUTTONS and FIELD_MENU.search(stop.get_name() or ""):
                self.check_field_menu(where, stop)
        return stops

    def check_buttons(self, where, window, stops):
        for acc in self.r.walk_tree(window):
            try:
                role = acc.get_role_name()
            except Exception:
                continue
            if role not in BUTTONS or not self.r.sensitive(acc):
                continue
            if any(same(acc, s) for s in stops):
                continue
            action = acc.get_action_iface()
            keys = ""
            if action is not None:
                keys = "".join(action.get_key_binding(i) or "" for i in range(action.get_n_actions()))
            if not keys.strip():
                self.fault(where, "unreachable", describe(acc))

    def check_field_menu(self, where, button):
        r = self.r
        if not r.press(button):
            self.fault(where, "unreachable", describe(button))
            return
        # A popup is no window of the application on the bus: it is found by the
        # focus, which goes into it.
        window = r.window_of(button)
        r.pump(0.3)
        r.key("Down")  # into the menu, as a keyboard user goes: its first item is heard
        item = r.wait_for(lambda: r.focused if r.focused is not None
                          and (r.focused.get_role_name() == "menu item"
                               or not same(r.window_of(r.focused), window)) else None, 15)
        menu = item.get_parent() if item is not None else None
        if menu is None:
            self.fault(where, "menu", "Space on %s opens no menu" % describe(button))
            r.key("Escape")
            return
        self.shot(where + "-menu")
        b = button.get_component_iface().get_extents(self.Atspi.CoordType.SCREEN)
        m = menu.get_component_iface().get_extents(self.Atspi.CoordType.SCREEN)
        near_x = b.x - 4 <= m.x <= b.x + b.width
        near_y = b.y <= m.y <= b.y + b.height + 8 or b.y - m.height - 8 <= m.y <= b.y
        if not (near_x and near_y):
            self.fault(where, "menu", "%s at %d,%d drops its menu at %d,%d" % (describe(button), b.x, b.y, m.x, m.y))
        r.key("Escape")
        r.wait_for(lambda: not r.showing(menu), 3)

    def tab_lists(self, window):
        return [a for a in self.r.walk_tree(window) if a.get_role_name() == "page tab list"]

    def views(self, where, window):
        """The window walked as it is, then on each other tab of each tab list in it."""
        self.check_view(where, window)
        for tabs in self.tab_lists(window):
            shown = self.current_tab(tabs)
            for i in range(tabs.get_child_count()):
                tab = tabs.get_child_at_index(i)
                if i == shown or tab is None or tab.get_role_name() != "page tab" or not self.r.sensitive(tab):
                    continue
                if not self.select_tab(tabs, i):
                    # Qt tells no tab disabled; the arrow keys pass over one that
                    # is (a wizard's later step, reached by its "İleri").
                    print("atspi-walk: %s: %s is not chosen by the arrow keys" % (where, describe(tab)), flush=True)
                    continue
                self.shot("%s-tab%d" % (where, i))
                self.check_view("%s/%s" % (where, tab.get_name()), window)

    def select_tab(self, tabs, index):
        """The focused tab bar moved with the arrow keys, as a keyboard user moves it."""
        if not self.r.focus(tabs):
            return False
        for _ in range(tabs.get_child_count()):
            current = self.current_tab(tabs)
            if current == index:
                break
            self.r.key("Right" if current < index else "Left")
            self.r.pump(0.15)
        self.r.pump(0.2)
        return self.current_tab(tabs) == index

    def show_tab(self, window, name):
        for tabs in self.tab_lists(window):
            for i in range(tabs.get_child_count()):
                tab = tabs.get_child_at_index(i)
                if tab is not None and tab.get_role_name() == "page tab" and tab.get_name() == name:
                    return self.select_tab(tabs, i)
        return False

    def current_tab(self, tabs):
        """The chosen tab: Qt names a tab list by it (and marks no tab selected)."""
        name = tabs.get_name()
        for i in range(tabs.get_child_count()):
            t = tabs.get_child_at_index(i)
            if t is not None and t.get_role_name() == "page tab" and t.get_name() == name:
                return i
        return -1

    def shot(self, name):
        if self.shots:
            name = re.sub(r"\W+", "-", name)
            subprocess.run(["import", "-window", "root", os.path.join(self.shots, name + ".png")], check=False)

    def button(self, root, name):
        """The enabled button (or link) named `name`, else one named "`name`: what it works on".

        The exact name comes first: a page's "SMS Gönder: Hızlı SMS" (its send
        button) stands before the navigation bar's "SMS Gönder" in the window, and
        Space on it sends instead of opening the section."""
        usable = lambda a: a.get_role_name() in BUTTONS and self.r.sensitive(a)
        return (self.r.find(root, lambda a: usable(a) and (a.get_name() or "") == name)
                or self.r.find(root, lambda a: usable(a) and (a.get_name() or "").startswith(name + ": ")))

    def open_page(self, page):
        for name in PAGES[page]:
            b = self.button(self.main, name)
            if b is None or not self.r.press(b):
                self.fault(page, "unreachable", "no button '%s' to open the page" % name)
                return False
            self.r.pump(0.5)
        self.r.pump(0.5 if page != "frmBrowser" else 4.0)
        return True

    def log_in(self, heard=True):
        r = self.r
        login = r.wait_for(lambda: next(iter(r.windows()), None), 60)
        if login is None:
            fail_setup("no window of textoria reached the accessibility bus")
        r.pump(1.0)
        if heard:
            self.shot("login")
            self.views("login", login)
        fields = [a for a in r.walk_tree(login) if a.get_role_name() in ("text", "password text", "entry")]
        for field, text in zip(fields, ["demo", "demo123", "DEMO01"]):
            self.type_into(field, text)
        r.key("Return")
        self.main = self.await_main(login)
        r.pump(2.0)

    def type_into(self, field, text):
        """The text typed into the field, and read back: keys typed before
        the focus came (a busy machine) would go to another field."""
        r = self.r
        for attempt in range(3):
            if not r.focus(field):
                continue
            r.key("ctrl+a")
            r.type(text)
            # A masked field tells nothing of its text; its caret stands after
            # the last letter typed.
            iface = field.get_text_iface()
            if field.get_role_name() == "password text":
                shown = lambda: iface.get_caret_offset() if iface else None
                fits = lambda t: t == len(text)
            else:
                shown = lambda: iface.get_text(0, -1) if iface else None
                fits = lambda t: t == text
            if r.wait_for(lambda: fits(shown()), r.FOCUS_WAIT, pace=0.05):
                return
            print("atspi-walk: %s holds %r after typing: typed again" % (describe(field), shown()), flush=True)
        fail_setup("%s does not take the text typed into it" % describe(field))

    # A hang guard in the program's CPU time, not a speed target: a login that
    # waits on a busy machine gets its time; one that works this long is stuck.
    LOGIN_CPU_SECONDS = 60.0

    def await_main(self, login):
        """The main window, once the login has opened it. Looked for at a slow
        pace, so the looking takes little from a busy machine."""
        r = self.r
        cpu = r.cpu_seconds()
        found = {}

        def state():
            windows = r.windows()
            found["main"] = next((w for w in windows if w.get_name() == "Textoria"
                                  and self.button(w, "Telefon Defteri")), None)
            # A message box the login put up (over it, or in its place) says why no main window came.
            found["box"] = next((w for w in windows if not same(w, login) and w.get_name() != "Textoria"
                                 and (w.get_role_name() == "alert" or not r.showing(login))), None)
            found["ended"] = r.pid is not None and not os.path.exists("/proc/%d" % r.pid)
            found["busy"] = r.cpu_seconds() - cpu > self.LOGIN_CPU_SECONDS
            return found["main"] or found["ended"] or found["busy"] or found["box"]

        while not r.wait_for(state, 5.0, pace=0.2):
            pass  # the walk's own bound ends a login that never comes
        if found["main"] is not None:
            return found["main"]
        if found["ended"]:
            fail_setup("textoria ended during the login")
        if found["busy"]:
            fail_setup("the login worked %.0f s of CPU time and opened no main window" % self.LOGIN_CPU_SECONDS)
        box = found["box"]
        text = " ".join(a.get_name() or "" for a in r.walk_tree(box) if a.get_role_name() == "label")
        fail_setup("the login opened %s and no main window: %s" % (describe(box), text))

    def close(self, window):
        r = self.r
        for keys in ("Escape", "alt+F4"):
            r.key(keys)
            if r.wait_for(lambda: not r.showing(window), 15):
                return True
        self.fault(describe(window), "unreachable", "the window does not close by key")
        return False

    def dialog(self, name, page, presses):
        r = self.r
        if page is not None and not self.open_page(page):
            return
        window = self.main
        opened = []
        for tab, button in presses:
            if tab is not None and not self.show_tab(window, tab):
                self.fault(name, "unreachable", "no tab '%s'" % tab)
                break
            b = self.button(window, button)
            known = [w.path for w in r.windows()]
            if b is None or not r.press(b):
                self.fault(name, "unreachable", "no button '%s' a key presses" % button)
                break
            window = self.new_window(known)
            if window is None:
                self.fault(name, "unreachable", "Space on '%s' opens no window" % button)
                break
            opened.append(window)
            r.pump(0.5)
        else:
            self.shot(name)
            self.views(name, window)
        for w in reversed(opened):
            if r.showing(w):
                self.close(w)

    # A row of these tells the focus for the list it is in.
    ROWS = ("table cell", "list item", "tree item")
    LISTS = ("table", "tree table", "list", "list box", "tree")

    def told_focus_held(self, where):
        """What the program last told a screen reader had the focus holds it
        once the step is over: a list that tells its row focused while the keys
        go to a button makes the user hear the row, not the button."""
        r = self.r
        r.pump(0.3)
        told = r.focused
        if told is None:
            return
        try:
            holder = self.list_of(told) if told.get_role_name() in self.ROWS else told
            if holder is None:
                return
            states = holder.get_state_set()
            if states.contains(self.Atspi.StateType.DEFUNCT) or not r.showing(holder):
                return  # gone with its window: the next focus tells where the keys went
            if not states.contains(self.Atspi.StateType.FOCUSED):
                self.shot(where + "-told-focus")
                self.fault(where, "misannounced focus",
                           "%s was told focused, the keys go elsewhere" % describe(told))
        except Exception:
            pass  # gone while asked

    def close_all_but_main(self):
        """Every window but the main one closed, without a word: what a step
        that is done again left behind."""
        r = self.r
        for w in reversed(r.windows()):
            try:
                if not same(w, self.main) and r.showing(w):
                    self.close(w)
            except r.GLib.GError:
                pass

    def tidy(self, where):
        """Only the main window stays: what a step left open is said and closed."""
        r = self.r
        self.told_focus_held(where)
        for w in reversed(r.windows()):
            if not same(w, self.main) and r.showing(w):
                self.shot(where + "-left-open")
                self.fault(where, "left open", describe(w))
                self.close(w)

    def field(self, window, name):
        """The field (or list of choices) heard by `name` in the window."""
        return self.r.find(window, lambda a: a.get_role_name() in FIELDS and self.r.sensitive(a)
                           and norm(heard_name(self.Atspi, a)) == norm(name))

    def new_window(self, known, seconds=60.0):
        """The window the step opened, once it is there to stay: a window of
        the program's work that comes and goes on the way (a wait box caught
        as it went) is passed over. `seconds` bounds the wait for a window
        that never comes."""
        r = self.r
        end = time.monotonic() + seconds
        passed = list(known)
        while True:
            found = r.wait_for(lambda: next((w for w in r.windows() if w.path not in passed), None),
                               max(0.0, end - time.monotonic()))
            if found is None:
                return None
            r.pump(0.2)
            if r.showing(found) and not r.is_wait_box(found):
                break
            if self.verbose:
                print("  a window came and went: %s" % describe(found), flush=True)
            passed.append(found.path)
        if self.verbose:
            try:
                kids = [found.get_child_at_index(i).get_role_name() for i in range(min(found.get_child_count(), 8))]
            except Exception as e:
                kids = [str(e)]
            print("  new window %s %s" % (describe(found), kids), flush=True)
        return found

    def flow(self, name, page, steps, values):
        """The steps of one flow done by keys; each window they name is walked."""
        r = self.r
        if page is not None and not self.open_page(page):
            return
        faults_before = len(self.faults)
        stack = [self.main]
        before_flow = [w.path for w in r.windows()]
        for step in steps:
            kind, window = step[0], stack[-1]
            known = [w.path for w in r.windows()]
            where = "%s: %s" % (name, " ".join(str(x) for x in step))
            if kind in ("open", "press"):
                tab, button = step[1], step[2]
                if tab is not None and not self.show_tab(window, tab):
                    self.fault(where, "unreachable", "no tab '%s'" % tab)
                    break
                b = self.button(window, button)
                if b is None or not r.press(b):
                    self.fault(where, "unreachable", "no button '%s' a key presses" % button)
                    break
                if kind == "open":
                    opened = self.new_window(known)
                    if opened is None:
                        self.fault(where, "unreachable", "Space on '%s' opens no window" % button)
                        break
                    stack.append(opened)
                else:
                    r.wait_for(lambda: not r.showing(b), 1.5)
                r.pump(0.5)
            elif kind == "answer":
                b = self.button(window, step[1])
                if b is None or not r.press(b):
                    self.fault(where, "unreachable", "no button '%s' a key presses" % step[1])
                    break
                if not r.wait_for(lambda: not r.showing(window), 60):
                    self.fault(where, "unreachable", "Space on '%s' leaves its window open" % step[1])
                    break
                stack.pop()
                if step[2:] == ("opens",):
                    opened = self.new_window(known)
                    if opened is None:
                        self.fault(where, "unreachable", "Space on '%s' opens no window" % step[1])
                        break
                    stack.append(opened)
                r.pump(0.5)
            elif kind == "type":
                text = step[2].format(**values)
                if step[1] is not None:
                    f = self.field(window, step[1])
                    if f is None or not r.focus(f):
                        self.fault(where, "unreachable", "no field heard as '%s'" % step[1])
                        break
                r.key("ctrl+a")
                r.type(text)
                r.pump(0.3)
            elif kind == "key":
                r.key(step[1])
                if not r.wait_for(lambda: not r.showing(window), 60):
                    self.fault(where, "unreachable", "%s leaves %s open" % (step[1], describe(window)))
                    break
                stack.pop()
                r.pump(0.5)
            elif kind == "walk":
                # The view as the steps left it: the other tabs of a page are its own walk's.
                self.shot(step[1])
                self.check_view(step[1], window)
            elif kind == "views":
                self.shot(step[1])
                self.views(step[1], window)
        # Every window the steps opened goes, a box left by a step that failed too,
        # so that what comes next starts from the main window alone.
        if len(self.faults) > faults_before:
            self.shot(name + "-fault")
        for w in reversed([w for w in r.windows() if w.path not in before_flow]):
            if r.showing(w):
                self.close(w)


    def check_box(self, where, window, case, answer):
        """A box heard as it is seen: by its title, its text, then the button
        that has the keys. Every Tab tells the stop the keys go to, and that
        stop alone says it is focused; the button heard is the one the keys
        press (`answer()` is what the box gave, None when it gave nothing)."""
        r = self.r
        where = "%s: %s" % (where, describe_case(case))
        if norm(window.get_name()) != norm(case["title"]):
            self.fault(where, "misannounced", "%s, its title is '%s'" % (describe(window), case["title"]))
        text = " ".join(case["text"].split())
        if case["kind"] == "message":
            said = [" ".join((a.get_name() or "").split()) for a in r.walk_tree(window) if a.get_role_name() == "label"]
            if text not in said:
                self.fault(where, "misannounced", "its text is not heard, its labels say %r" % said)
        # The focus told as the box came up is in it.
        r.wait_for(lambda: r.focused is not None and same(r.window_of(r.focused), window), 60, pace=0.05)
        buttons = [a for a in r.walk_tree(window) if a.get_role_name() in BUTTONS and r.sensitive(a)]
        captions = sorted(heard_name(self.Atspi, b) for b in buttons)
        wanted = sorted(BOX_BUTTONS[case["buttons"]] if case["kind"] == "message" else ["Tamam", "İptal"])
        if captions != wanted:
            self.fault(where, "misannounced", "its buttons are heard as %s, it shows %s" % (captions, wanted))
        first = r.focused
        if first is None or not same(r.window_of(first), window):
            self.fault(where, "nameless", "no stop of the box is told focused")
            return
        stops = len(buttons) + (1 if case["kind"] == "input" else 0)
        if case["kind"] == "input":
            # The keys are in the field, heard by the box's text.
            if first.get_role_name() not in FIELDS or norm(heard_name(self.Atspi, first)) != norm(text):
                self.fault(where, "misannounced", "%s has the keys first, not the field '%s'" % (describe(first), text))
            r.key("ctrl+a")
            r.type(case["typed"])
        elif first.get_role_name() not in BUTTONS:
            self.fault(where, "misannounced", "%s has the keys first, not a button" % describe(first))
        self.told_as_stop(where, first, whole=True)
        # Once round the box, then the drawn number of Tabs more.
        met = [first]
        for i in range(stops + case["tabs"]):
            before = r.focus_count
            r.key("Tab")
            if stops > 1:
                if not r.wait_for(lambda: r.focus_count > before, 60, pace=0.02):
                    self.fault(where, "repeated", "a Tab leaves the focus on %s" % describe(r.focused))
            else:
                r.pump(0.3)  # a box of one stop: the keys stay, no focus is told
            now = r.focused
            if not heard_name(self.Atspi, now):
                self.fault(where, "nameless", describe(now))
            self.told_as_stop(where, now, whole=True)
            if i < stops:
                met.append(now)
        round_names = [heard_name(self.Atspi, a) for a in met]
        if not same(met[-1], first) or len({a.path for a in met[:-1]}) != stops:
            self.fault(where, "unreachable", "a Tab round goes %s, the box has %d stops" % (round_names, stops))
        stop = r.focused
        heard = heard_name(self.Atspi, stop)
        key = case["key"]
        if key == "space" and stop.get_role_name() in FIELDS:
            key = "Return"  # Space in the field is a letter
        if self.verbose:
            print("  %s: round %s, %s on '%s'" % (where, round_names, key, heard), flush=True)
        r.key(key)
        got = answer()
        if case["kind"] == "message":
            expected = "answer " + (BOX_ESCAPE[case["buttons"]] if key == "Escape" else BOX_ANSWERS.get(heard, "?"))
        elif key == "Escape" or heard == "İptal":
            expected = "typed "
        else:
            expected = "typed " + case["typed"]
        if got != expected:
            self.fault(where, "misannounced", "%s on %s heard as '%s' gave %r, not %r"
                       % (key, describe(stop), heard, got, expected))
        if not r.wait_for(lambda: not r.showing(window), 60, pace=0.05):
            self.fault(where, "left open", describe(window))


BUTTONS = ("push button", "button", "toggle button", "link")
FIELDS = ("text", "entry", "password text", "combo box", "spin button", "editbar", "paragraph")


def inner(args):
    seed = int(os.environ.get("TEXTORIA_ATSPI_SEED") or random.SystemRandom().randrange(1 << 31))
    print("atspi-walk: seed %d (TEXTORIA_ATSPI_SEED=%d replays it)" % (seed, seed), flush=True)
    rng = random.Random(seed)
    program = Program(args)
    started = time.monotonic()
    try:
        program.run()
        reader = Reader(program.textoria.pid, started + args.bound)
        if reader.wait_for(reader.find_app, 60) is None:
            fail_setup("textoria never reached the accessibility bus (is at-spi2-core's bridge on?)")
        walk = Walk(reader, args.shots)
        walk.log_in()
        values = program.made_files()
        steps = [("page", p) for p in PAGES] + [("dialog", d) for d in DIALOGS] + [("flow", f) for f in FLOWS]
        only = os.environ.get("TEXTORIA_ATSPI_ONLY")  # a developer's look at some windows
        if only:
            steps = [(k, w) for k, w in steps if (w if k == "page" else w[0]) in only.split(",")]
        rng.shuffle(steps)
        for kind, what in steps:
            step_start = time.monotonic()
            reader.check_time()
            if program.textoria.poll() is not None:
                fail_setup("textoria ended during the walk")
            where = what if kind == "page" else what[0]
            for attempt in range(STEP_ATTEMPTS):
                faults_before = len(walk.faults)
                try:
                    if kind == "page":
                        if walk.open_page(what):
                            walk.shot(what)
                            walk.views(what, walk.main)
                    elif kind == "dialog":
                        walk.dialog(*what)
                    else:
                        walk.flow(*what, values)
                    break
                except reader.GLib.GError as e:
                    if walk.verbose:
                        import traceback
                        traceback.print_exc()
                    # An object that went away while the program still works
                    # (a list refilled, a window rebuilt) is looked at again
                    # once the work is over; in a program at rest it is a fault.
                    if gone(e) and attempt + 1 < STEP_ATTEMPTS and reader.working():
                        print("atspi-walk: %s: %s while the program works: the step again" % (where, e.message),
                              flush=True)
                        del walk.faults[faults_before:]
                        reader.wait_work(where)
                        walk.close_all_but_main()
                        continue
                    walk.fault(where, "no answer", e.message)
                    walk.shot(where + "-no-answer")
                    break
            try:
                walk.tidy(where)
            except reader.GLib.GError as e:
                walk.fault(where, "no answer", e.message)
            print("atspi-walk: %s %.1f s" % (where, time.monotonic() - step_start), flush=True)
        walk.faults += walk_boxes(program, args, rng, reader.deadline)
        print("atspi-walk: %d stops heard in %.0f s" % (walk.stops_seen, time.monotonic() - started), flush=True)
        if walk.faults:
            print("atspi-walk: %d faults (seed %d)" % (len(walk.faults), seed), file=sys.stderr)
            return 1
        return 0
    finally:
        program.stop()


def walk_boxes(program, args, rng, deadline):
    """Every kind of box, shown by box-gallery one after the other and heard
    as a keyboard user meets it; the faults found."""
    if os.environ.get("TEXTORIA_ATSPI_ONLY") and "boxes" not in os.environ["TEXTORIA_ATSPI_ONLY"].split(","):
        return []
    if not args.box_gallery:
        fail_setup("--box-gallery is missing: the boxes cannot be heard")
    gallery = program.start([args.box_gallery], env=program.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=program.log, text=True)
    reader = Reader(gallery.pid, deadline)

    def line():
        """The gallery's next line, waited for while its process lives."""
        import select
        while gallery.poll() is None:
            reader.check_time()
            if select.select([gallery.stdout], [], [], 0.1)[0]:
                return gallery.stdout.readline().rstrip("\n")
        return None

    if line() != "ready":
        fail_setup("box-gallery did not start")
    if reader.wait_for(reader.find_app, 60) is None:
        fail_setup("box-gallery never reached the accessibility bus")
    walk = Walk(reader, args.shots)
    if reader.wait_for(lambda: next((w for w in reader.windows() if w.get_name() == "Kutular"), None), 60) is None:
        fail_setup("box-gallery shows no window")
    started = time.monotonic()
    for case in box_kinds(rng, int(os.environ.get("TEXTORIA_ATSPI_BOX_ROUNDS") or 1)):
        where = "boxes"
        known = [w.path for w in reader.windows()]
        gallery.stdin.write(box_line(case) + "\n")
        gallery.stdin.flush()
        box = walk.new_window(known, 60)
        if box is None:
            walk.fault(where, "unreachable", "%s: no box came" % describe_case(case))
            break
        walk.shot("box-%s" % describe_case(case))
        answered = []

        def answer():
            answered.append(line())
            return answered[-1]
        try:
            walk.check_box(where, box, case, answer)
        except reader.GLib.GError as e:
            if walk.verbose:
                import traceback
                traceback.print_exc()
            walk.fault(where, "no answer", "%s: %s" % (describe_case(case), e.message))
        if not answered:
            # A look that failed half-way: the box goes by Escape and its answer
            # is read, so the next box starts from the gallery's window alone.
            reader.key("Escape")
            answer()
    print("atspi-walk: boxes %.1f s" % (time.monotonic() - started), flush=True)
    gallery.stdin.close()
    return walk.faults


# A step whose objects went away while the program worked is done again, up to this often.
STEP_ATTEMPTS = 3


def gone(error):
    """An AT-SPI error that says the object asked went away."""
    text = error.message or ""
    return any(m in text for m in ("No such object path", "was not found in object", "Unknown object",
                                   "The application no longer exists"))


def parse():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--textoria", required=True)
    p.add_argument("--provider-sim", required=True)
    p.add_argument("--demo-seed", required=True)
    p.add_argument("--box-gallery", help="the program's boxes on demand (tests/shell/boxgallery.cpp); the walk needs it")
    p.add_argument("--shots", help="folder for screenshots of the walked windows")
    # A hang guard, not a speed target: on a machine busy with other builds the
    # walk (about four minutes on an idle one) may take several times longer,
    # and still passes. Within the test's own bound (TEXTORIA_TEST_WAIT_SECONDS).
    p.add_argument("--bound", type=float, default=1500.0, help="seconds the walk may take at most")
    return p.parse_args()


if __name__ == "__main__":
    arguments = parse()
    sys.exit(inner(arguments) if arguments.inner else outer(arguments))
