#!/usr/bin/python3
"""The peer of bench_exports: the same workbooks written by Python's streaming xlsxwriter (constant_memory),
read from the same data.mdb with sqlite3. One sheet per 65,535 rows (Sayfa1, Sayfa2, ...), the heading line on
each, text written as text. Prints the seconds, the peak resident memory and the file's size.

    export_peer.py phonebook DIR FILE      every contact, in id order, the 20 exported columns
    export_peer.py report N DIR FILE       N report rows (GsmNo, Ad, Soyad, Durum) for the numbers
                                           5320000000..., the names looked up in DIR's phone book"""
import os, resource, sqlite3, sys, time
import xlsxwriter

COLUMNS = ["GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil"]
ROWS_PER_SHEET = 65535


def write(path, headings, rows):
    book = xlsxwriter.Workbook(path, {"constant_memory": True, "strings_to_formulas": False,
                                      "strings_to_numbers": False, "strings_to_urls": False,
                                      "tmpdir": os.path.dirname(os.path.abspath(path))})
    sheet, line, k = None, ROWS_PER_SHEET, 0
    for row in rows:
        if line == ROWS_PER_SHEET:
            k += 1
            sheet = book.add_worksheet(f"Sayfa{k}")
            sheet.write_row(0, 0, headings)
            line = 0
        line += 1
        for c, v in enumerate(row):
            if v is None or v == "":
                continue
            if isinstance(v, (int, float)):
                sheet.write_number(line, c, v)
            else:
                sheet.write_string(line, c, str(v))
    if sheet is None:
        book.add_worksheet("Sayfa1").write_row(0, 0, headings)
    book.close()


def phonebook(folder, path):
    db = sqlite3.connect(f"file:{folder}/data.mdb?mode=ro", uri=True)
    captions = [r[0] for r in db.execute("SELECT caption FROM CustomFields ORDER BY name")]
    cols = ", ".join(COLUMNS + [f"cf{i:02d}" for i in range(1, 11)])
    write(path, COLUMNS + captions, db.execute(f"SELECT {cols} FROM TelDef ORDER BY id"))


def report(n, folder, path):
    db = sqlite3.connect(f"file:{folder}/data.mdb?mode=ro", uri=True)
    statuses = ["Beklemede", "İletildi", "Zaman Aşımı", "İletilemedi"]

    def rows():
        block = 4096
        for first in range(0, n, block):
            numbers = [str(5320000000 + i) for i in range(first, min(n, first + block))]
            names = {}
            for k in range(0, len(numbers), 500):
                part = numbers[k:k + 500]
                # as the program looks them up: the number's last ten characters, the first contact by id
                for g, a, s in db.execute("SELECT GsmNo, Ad, Soyad FROM TelDef WHERE GsmNo"
                                          f" IN ({','.join('?' * len(part))}) ORDER BY id", part):
                    names.setdefault(g, (a or "", s or ""))
            for i, number in enumerate(numbers):
                a, s = names.get(number[-10:], ("", ""))
                yield (number[-10:], a, s, statuses[(first + i) % 4])
    write(path, ["GsmNo", "Ad", "Soyad", "Durum"], rows())


start = time.monotonic()
if sys.argv[1] == "phonebook":
    phonebook(sys.argv[2], sys.argv[3])
    out = sys.argv[3]
else:
    report(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    out = sys.argv[4]
seconds = time.monotonic() - start
use = resource.getrusage(resource.RUSAGE_SELF)
print(f"python peer: {seconds:.2f} s (CPU {use.ru_utime + use.ru_stime:.2f} s), peak memory {use.ru_maxrss / 1024:.0f} MiB,"
      f" file {os.path.getsize(out) / 1e6:.1f} MB")
print(f"export seconds: {seconds:.3f}")
