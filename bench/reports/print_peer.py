"""The report printout by a short standard-library script, beside ours: the
same names lookup (the phone book matched on the numbers' last ten characters,
500 a statement, the lowest id naming a number) and the same pages (50 rows a
page under the header row, six ruled columns, every line the printout draws:
the header's edges three lines each, its five separators, each row's five
separators up to the header and its bottom edge of three lines, the page's
frame) written as PostScript, then
handed to a print queue with lp when one is named. Prints its seconds, its CPU
seconds (lp's included) and peak memory.
    print_peer.py REPLY DATA_MDB OUT.ps [QUEUE]"""
import resource
import sqlite3
import subprocess
import sys
import time

STATUS = {"1": "Beklemede", "3": "İletildi", "5": "Zaman Aşımı", "6": "Reddedildi"}
TITLES = ["TimerID", "GSM Numarası", "Ad", "Soyad", "Mesaj Gönderim Tarihi", "Mesaj Durumu"]
COLUMNS = [150, 1300, 2600, 5100, 7600, 9600]  # twips, as the program's layout
SEPARATORS = [1200, 2500, 5000, 7500, 9500]
ROWS_PER_PAGE = 50
LINE = 184  # one text line of Arial 8 pt, in twips
ASCENT = 145  # its ascent


def ps_text(s):
    data = s.encode("latin-1", "replace")
    return "(" + data.decode("latin-1").replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def text(s, x, y):
    # y is the text's top, as the printout places it; PostScript shows from the baseline.
    return "%s %.2f %.2f T\n" % (ps_text(s), x / 20, 842 - (y + ASCENT) / 20)


def rule(x1, y1, x2, y2):
    return "%.2f %.2f %.2f %.2f L\n" % (x2 / 20, 842 - y2 / 20, x1 / 20, 842 - y1 / 20)


def main(reply, database, out, queue):
    start = time.perf_counter()
    rows = []
    with open(reply, "rb") as f:
        for line in f.read().decode("utf-8").split("\n"):
            parts = line.split(" ")
            if len(parts) >= 3:
                rows.append((parts[0], parts[1][-10:], parts[2]))
    db = sqlite3.connect(database)
    names = {}
    keys = list(dict.fromkeys(r[1] for r in rows))
    for i in range(0, len(keys), 500):
        chunk = keys[i:i + 500]
        sql = "SELECT GsmNo, Ad, Soyad FROM TelDef WHERE GsmNo IN (%s) ORDER BY id" % ",".join("?" * len(chunk))
        for number, ad, soyad in db.execute(sql, chunk):
            names.setdefault(number, (ad or "", soyad or ""))
    # 1 twip = 1/20 pt; y from the top of an A4 page.
    with open(out, "w", encoding="latin-1", errors="replace") as ps:
        ps.write("%!PS-Adobe-3.0\n/F /Helvetica findfont 8 scalefont def F setfont 0.5 setlinewidth\n")
        ps.write("/T { moveto show } bind def /L { moveto lineto stroke } bind def\n")
        pages = (len(rows) + ROWS_PER_PAGE - 1) // ROWS_PER_PAGE or 1
        for page in range(pages):
            ps.write("%%%%Page: %d %d\n" % (page + 1, page + 1))
            # The header row: three lines on each edge, a separator after each title.
            for k in range(3):
                ps.write(rule(80, k, 11000, k))
                ps.write(rule(80 - k, 0, 80 - k, 300))
            for c, title in enumerate(TITLES):
                ps.write(text(title, COLUMNS[c], 50))
                if c < 5:
                    ps.write(rule(SEPARATORS[c], 50 + LINE - 250, SEPARATORS[c], 300))
            for k in range(3):
                ps.write(rule(80, 300 + k, 11000, 300 + k))
                ps.write(rule(11000 + k, 0, 11000 + k, 300))
            chunk = rows[page * ROWS_PER_PAGE:(page + 1) * ROWS_PER_PAGE]
            for r, (msgid, number, status) in enumerate(chunk, 1):
                ad, soyad = names.get(number, ("", ""))
                y = 320 * r
                for c, cell in enumerate((msgid, number, ad, soyad, "", STATUS.get(status, status))):
                    if cell:
                        ps.write(text(cell, COLUMNS[c], y))
                for x in SEPARATORS:
                    ps.write(rule(x, y + LINE + 50, x, 300))
                for k in range(3):
                    ps.write(rule(80, y + 280 + k, 11000, y + 280 + k))
            # The page's frame, down to the last row's bottom line.
            bottom = 320 * len(chunk) + 280
            ps.write("4 842 moveto 550 842 lineto 550 %.2f lineto 4 %.2f lineto closepath stroke\n"
                     % (842 - bottom / 20, 842 - bottom / 20))
            ps.write("showpage\n")
    if queue:
        subprocess.run(["lp", "-d", queue, "-t", "peer", out], check=True, stdout=subprocess.DEVNULL)
    took = time.perf_counter() - start
    own = resource.getrusage(resource.RUSAGE_SELF)
    lp = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("peer pages: %d" % pages)
    print("peer CPU seconds: %.2f" % (own.ru_utime + own.ru_stime + lp.ru_utime + lp.ru_stime))
    print("peer peak MiB: %.0f" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    print("peer seconds: %.2f" % took)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "")
