"""Writes .xls fixtures for the tests and reads them back with xlrd.

    xlsfixtures.py write KIND PATH      writes a fixture of that kind
    xlsfixtures.py cells PATH           prints every cell xlrd reads, one line each:
                                        sheet<TAB>row<TAB>column<TAB>text
                                        (as shown, a JSON string; a number its
                                        format leaves as it is, as repr)

Kinds written by python3-xlwt: letters, sh-number, sh-alone, rows-65536,
text-cell-marker, zero-format (formats of zeros alone), nan, nan-signed, inf,
-inf (a number that is none patched into a NUMBER record, see
with_bad_number()); the same cells by python3-openpyxl: nan.xlsx,
nan-signed.xlsx, inf.xlsx, -inf.xlsx. Kinds put together here (a compound
file of our own with workbook records written by hand, as Excel lays them
out): formula-ids (see formula_ids()), format-whole, format-short,
format-wide, format-count, format-id (see odd_format()), biff5-format-short,
inf-rk, nan-formula (see bad_number_records()), kinds (every
kind of cell record, see kinds()), biff5 (an Excel 5/95 workbook in the
Turkish code page), small (a workbook in the mini stream), loop-mini (the
same, its mini chain looping), switching (a long
shared string whose continuation switches between two-byte and one-byte
characters), filepass (a workbook with a password record), encrypted-late (a
container whose EncryptedPackage stream and directory lie past 9 MB). Kinds
damaged after writing: loop-middle (the workbook's sector chain comes back in
its middle), loop-directory (the directory chain points at itself),
chain-off-file (the chain runs off the allocation table).
"""

import json
import struct
import sys

END = 0xFFFFFFFE
FREE = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
SECTOR = 512


def compound(streams, small=None, small_loop=False):
    """A version 3 compound file holding the streams (name, bytes) in its root,
    each of 4096 bytes or more, the directory after the data; and small (name,
    bytes), a stream of fewer, in the mini stream, its mini chain looping back
    from its last mini sector to its second when small_loop."""
    runs = []
    for name, data in streams:
        assert len(data) >= 4096
        runs.append(data)
    if small:
        mini_sectors = (len(small[1]) + 63) // 64
        assert len(small[1]) < 4096 and mini_sectors >= 2
        mini_fat = [FREE] * 128
        for i in range(mini_sectors):
            mini_fat[i] = i + 1 if i + 1 < mini_sectors else END
        if small_loop:
            mini_fat[mini_sectors - 1] = 1
        runs.append(small[1].ljust(mini_sectors * 64, b"\0"))  # the mini stream, the root's data
        runs.append(struct.pack("<128I", *mini_fat))
    data_sectors = []
    starts = []
    body = b""
    for data in runs:
        n = (len(data) + SECTOR - 1) // SECTOR
        starts.append(sum(data_sectors))
        data_sectors.append(n)
        body += data + b"\0" * (n * SECTOR - len(data))
    used = sum(data_sectors)
    entries = 1 + len(streams) + (1 if small else 0)
    dir_sectors = (entries * 128 + SECTOR - 1) // SECTOR
    fat_sectors = 1

    def difat_for(fats):
        return (max(0, fats - 109) + 126) // 127

    while (used + dir_sectors + fat_sectors + difat_for(fat_sectors)) > fat_sectors * (SECTOR // 4):
        fat_sectors += 1
    difat_sectors = difat_for(fat_sectors)
    fat = [FREE] * (fat_sectors * (SECTOR // 4))
    for start, n in zip(starts, data_sectors):
        for i in range(n):
            fat[start + i] = start + i + 1 if i + 1 < n else END
    dir_start = used
    for i in range(dir_sectors):
        fat[dir_start + i] = dir_start + i + 1 if i + 1 < dir_sectors else END
    fat_start = used + dir_sectors
    for i in range(fat_sectors):
        fat[fat_start + i] = FATSECT
    difat_start = fat_start + fat_sectors
    for i in range(difat_sectors):
        fat[difat_start + i] = 0xFFFFFFFC
    fat_ids = list(range(fat_start, fat_start + fat_sectors))
    difat_body = b""
    for i in range(difat_sectors):
        ids = fat_ids[109 + 127 * i: 109 + 127 * (i + 1)]
        ids += [FREE] * (127 - len(ids))
        difat_body += struct.pack("<128I", *ids, difat_start + i + 1 if i + 1 < difat_sectors else END)

    def entry(name, kind, child, right, start, size):
        encoded = name.encode("utf-16-le") + b"\0\0"
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", FREE, right, child) + b"\0" * 36 + struct.pack("<IQ", start, size))

    root_start, root_size = (starts[-2], len(runs[-2])) if small else (END, 0)
    directory = entry("Root Entry", 5, 1 if entries > 1 else FREE, FREE, root_start, root_size)
    children = [(name, start, len(data)) for (name, data), start in zip(streams, starts)]
    if small:
        children.append((small[0], 0, len(small[1])))
    for i, (name, start, size) in enumerate(children):
        directory += entry(name, 2, FREE, i + 2 if i + 1 < len(children) else FREE, start, size)
    directory = directory.ljust(dir_sectors * SECTOR, b"\0")
    difat = (fat_ids + [FREE] * 109)[:109]
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<9I", 0, fat_sectors, dir_start, 0, 4096, starts[-1] if small else END, 1 if small else 0,
                            difat_start if difat_sectors else END, difat_sectors)
              + struct.pack("<109I", *difat))
    assert len(header) == 512, len(header)
    return header + body + directory + struct.pack("<%dI" % len(fat), *fat) + difat_body


def record(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def biff_workbook(sst_records, sheet_cells, extra_globals=b"", style_formats=(), cell_records=b""):
    """A minimal Excel 97 workbook stream: globals (with the given SST records
    written as they are, and a cell style for each number format id in
    style_formats after the sixteen usual ones), one worksheet named S1
    holding LABELSST cells (row, column, shared string index), then
    cell_records as they are."""
    bof_globals = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
    codepage = record(0x0042, struct.pack("<H", 1200))
    fonts = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + b"\x05\x01" + "Arial".encode("utf-16-le"))
    xfs = b"".join(record(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
                   for i, fmt in enumerate([0] * 16 + list(style_formats)))
    name = "S1".encode("latin-1")

    def globals_with(offset):
        boundsheet = record(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(name), 0) + name)
        return bof_globals + extra_globals + codepage + fonts + xfs + boundsheet + sst_records + record(0x000A, b"")

    first = globals_with(0)
    globals_part = globals_with(len(first))
    sheet = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
    rows = max((r for r, _, _ in sheet_cells), default=0) + 1
    cols = max((c for _, c, _ in sheet_cells), default=0) + 1
    sheet += record(0x0200, struct.pack("<IIHHH", 0, rows, 0, cols, 0))
    for r, c, index in sheet_cells:
        sheet += record(0x00FD, struct.pack("<HHHI", r, c, 15, index))
    sheet += cell_records + record(0x000A, b"")
    return globals_part + sheet


def cell_record(rid, r, c, xf, data):
    return record(rid, struct.pack("<HHH", r, c, xf) + data)


def formula_record(rid, r, c, xf, result):
    """A FORMULA record (rid 0x0006, or 0x0206, 0x0406 as Excel 3 and 4 and
    older writers number it) with its last result and no formula tokens."""
    return cell_record(rid, r, c, xf, result + struct.pack("<HIH", 0, 0, 0))


def label(r, c, text):
    encoded = text.encode("utf-16-le")
    return cell_record(0x0204, r, c, 15, struct.pack("<HB", len(text), 1) + encoded)


def special(kind, value=0):
    """A formula's result that is no number: 0 a text (a STRING record
    follows), 1 a boolean, 2 an error code, 3 an empty text."""
    return struct.pack("<BBBBHH", kind, 0, value, 0, 0, 0xFFFF)


def formula_ids():
    """Formula cells numbered 0x0406 (a row of 3 | 2 | 02.01.2009 by their last
    results, then a text result over a STRING record, a boolean, an error and
    an empty text), one numbered 0x0206, and 0x0006 beside them; a text
    result whose STRING record comes after a SHRFMLA record."""
    f4, f3, f = 0x0406, 0x0206, 0x0006
    records = (
        label(0, 0, "No") + label(0, 1, "Adet") + label(0, 2, "Tarih")
        + formula_record(f4, 1, 0, 15, struct.pack("<d", 3.0))
        + formula_record(f4, 1, 1, 15, struct.pack("<d", 2.0))
        + formula_record(f4, 1, 2, 16, struct.pack("<d", 39815.0))  # 02.01.2009, style 16: format 14
        + formula_record(f4, 2, 0, 15, special(0))
        + record(0x0207, struct.pack("<HB", 5, 0) + b"metin")
        + formula_record(f4, 2, 1, 15, special(1, 1))
        + formula_record(f4, 2, 2, 15, special(2, 0x07))
        + formula_record(f4, 2, 3, 15, special(3))
        + formula_record(f3, 2, 4, 15, struct.pack("<d", 5.0))
        + formula_record(f, 3, 0, 15, struct.pack("<d", 7.0))
        + formula_record(f4, 3, 1, 15, special(0))
        + record(0x04BC, struct.pack("<HHBBBBH", 3, 3, 1, 1, 0, 1, 0))
        + record(0x0207, struct.pack("<HB", 10, 1) + "paylaşılan".encode("utf-16-le"))
    )
    sst = record(0x00FC, struct.pack("<II", 0, 0))
    return compound([("Workbook", biff_workbook(sst, [], b"", (14,), records).ljust(4096, b"\0"))])


# A Turkish lira accounting format of 51 characters.
LIRA = '_-* #,##0.00\\ "TL"_-;\\-* #,##0.00\\ "TL"_-;_-* "-"_-'
assert len(LIRA) == 51, len(LIRA)


def odd_format(how):
    """Number formats the cells use: format 42 (a lira accounting format),
    ten zeros (164) and a date (165), over 40 rows of numbers, phone numbers,
    dates and names. Format 42's record is written as how says: "short" its
    count 51 and 50 characters (55 bytes, as a government workbook has it),
    "wide" the same in two-byte characters with one byte of the last, "count"
    its id alone, "id" one byte; "whole" as it should be."""
    if how == "whole":
        body = struct.pack("<HHB", 42, 51, 0) + LIRA.encode("latin-1")
    elif how == "short":
        body = struct.pack("<HHB", 42, 51, 0) + LIRA[:50].encode("latin-1")
    elif how == "wide":
        body = struct.pack("<HHB", 42, 51, 1) + LIRA.encode("utf-16-le")[:101]
    elif how == "count":
        body = struct.pack("<H", 42)
    else:
        body = b"\x2A"
    formats = record(0x041E, body)
    for fid, code in ((164, b"0000000000"), (165, b"DD.MM.YYYY")):
        formats += record(0x041E, struct.pack("<HHB", fid, len(code), 0) + code)
    records = label(0, 0, "GsmNo") + label(0, 1, "Tutar") + label(0, 2, "Tarih") + label(0, 3, "Ad")
    for r in range(1, 41):
        records += (cell_record(0x0203, r, 0, 17, struct.pack("<d", 532123400.0 + r))
                    + cell_record(0x0203, r, 1, 16, struct.pack("<d", r * 1250.75))
                    + cell_record(0x0203, r, 2, 18, struct.pack("<d", 39815.0 + r))
                    + label(r, 3, "Kişi %d" % r))
    sst = record(0x00FC, struct.pack("<II", 0, 0))
    return compound([("Workbook", biff_workbook(sst, [], formats, (42, 164, 165), records).ljust(4096, b"\0"))])


# Numbers that are none, by their bits: what a writer leaves in a cell.
NOT_A_NUMBER = {
    "nan": 0x7FF8000000000000,
    "nan-signed": 0xFFF8000000000000,  # what x86 makes of 0/0
    "inf": 0x7FF0000000000000,
    "-inf": 0xFFF0000000000000,
}
MARKER = 0.1234567890123  # a number xlwt writes in a NUMBER record
BAD_ROW = 12


def with_bad_number(path, bits):
    """A contact list written by xlwt: 30 rows of a number, a name and an
    amount, with the amount of row BAD_ROW (0-based) made a number that is
    none by patching its NUMBER record."""
    xlwt_book(contact_cells(), path)
    with open(path, "rb") as f:
        data = f.read()
    marker = struct.pack("<d", MARKER)
    assert data.count(marker) == 1
    with open(path, "wb") as f:
        f.write(data.replace(marker, struct.pack("<Q", bits)))


def contact_cells():
    cells = [(0, 0, "GsmNo"), (0, 1, "Ad"), (0, 2, "Tutar")]
    for r in range(1, 31):
        cells += [(r, 0, 5320000000 + r), (r, 1, "Kişi %d" % r), (r, 2, MARKER if r == BAD_ROW else r * 1.25)]
    return cells


def bad_number_xlsx(path, kind):
    """The same contact list written by openpyxl, the amount of row BAD_ROW
    spelled as a writer spells a number that is none."""
    import openpyxl
    import zipfile
    spelled = {"nan": b"NaN", "nan-signed": b"-nan", "inf": b"Infinity", "-inf": b"-inf"}[kind]
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Kişiler"
    for r, c, v in contact_cells():
        sheet.cell(row=r + 1, column=c + 1, value=v)
    book.save(path)
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i)) for i in z.infolist()]
    marker = b"<v>" + repr(MARKER).encode() + b"</v>"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename.endswith("sheet1.xml"):
                assert data.count(marker) == 1
                data = data.replace(marker, b"<v>" + spelled + b"</v>")
            z.writestr(info, data)


def bad_number_records(which):
    """A hand-made sheet whose row 3 holds a number that is none in an RK
    record (an infinity) or as a 0x0406 formula's last result (a NaN)."""
    records = label(0, 0, "GsmNo") + label(0, 1, "Ad")
    for r in range(1, 6):
        records += cell_record(0x027E, r, 0, 15, struct.pack("<I", (5320000 + r) << 2 | 0x02)) + label(r, 1, "K%d" % r)
        if r == 3 and which == "rk":
            records += cell_record(0x027E, r, 2, 15, struct.pack("<I", 0x7FF00000))
        elif r == 3:
            records += formula_record(0x0406, r, 2, 15, struct.pack("<Q", 0xFFF8000000000000))
    sst = record(0x00FC, struct.pack("<II", 0, 0))
    return compound([("Workbook", biff_workbook(sst, [], b"", (), records).ljust(4096, b"\0"))])


def switching():
    """One shared string of 12,000 characters: 3,000 "ş" (two bytes each) in
    the SST record, then 9,000 plain letters in a CONTINUE record that says
    one byte each, as Excel splits a long text."""
    text = "ş" * 3000 + "b" * 9000
    head = struct.pack("<IIHB", 2, 2, len(text), 0x01) + "ş".encode("utf-16-le") * 3000
    rest = b"\x00" + b"b" * 8000
    more = b"\x00" + b"b" * 1000 + struct.pack("<HB", 5, 0x00) + b"sonra"
    sst = record(0x00FC, head) + record(0x003C, rest) + record(0x003C, more)
    assert len(head) <= 8224 and len(rest) <= 8224
    return compound([("Workbook", biff_workbook(sst, [(0, 0, 0), (0, 1, 1), (1, 0, 1)]))]), text


def kinds():
    """Every kind of cell record with a value: numbers (NUMBER, RK whole and
    in hundredths, MULRK), booleans and errors (BOOLERR, formula results),
    a formula's text in a STRING record continued with a switch to one-byte
    characters, dates by a format of the workbook's own and a built-in one
    in the 1904 calendar, and texts of their own (LABEL, RSTRING)."""
    import datetime
    def cell(rid, r, c, xf, data):
        return record(rid, struct.pack("<HHH", r, c, xf) + data)
    def formula(r, c, result):
        return cell(0x0006, r, c, 15, result + struct.pack("<HI", 0, 0) + struct.pack("<H", 0))
    serial = (datetime.date(1980, 3, 15) - datetime.date(1904, 1, 1)).days
    records = (
        cell(0x0203, 0, 0, 15, struct.pack("<d", 5321234567.0))
        + cell(0x027E, 0, 1, 15, struct.pack("<I", (42 << 2) | 0x02))
        + cell(0x027E, 0, 2, 15, struct.pack("<I", (150 << 2) | 0x03))
        + record(0x00BD, struct.pack("<HHHIHIH", 0, 3, 15, (7 << 2) | 2, 15, (8 << 2) | 2, 4))
        + cell(0x0205, 1, 0, 15, struct.pack("<BB", 1, 0))
        + cell(0x0205, 1, 1, 15, struct.pack("<BB", 0x07, 1))
        + formula(1, 2, struct.pack("<d", 12.5))
        + formula(1, 3, struct.pack("<BBBBHH", 1, 0, 0, 0, 0, 0xFFFF))
        + formula(1, 4, struct.pack("<BBBBHH", 0, 0, 0, 0, 0, 0xFFFF))
        + record(0x0207, struct.pack("<HB", 6000, 0x01) + "ü".encode("utf-16-le") * 2000)
        + record(0x003C, b"\x00" + b"\xFC" * 4000)
        + cell(0x0203, 2, 0, 16, struct.pack("<d", serial))
        + cell(0x0203, 2, 1, 17, struct.pack("<d", serial + 0.5))
        + cell(0x0204, 3, 0, 15, struct.pack("<HB", 11, 0) + b"Eski etiket")
        + cell(0x00D6, 3, 1, 15, struct.pack("<HB", 6, 0) + b"Zengin" + struct.pack("<HHH", 1, 0, 0))
    )
    code = b"DD.MM.YYYY"
    extra = record(0x0022, struct.pack("<H", 1)) + record(0x041E, struct.pack("<HHB", 164, len(code), 0) + code)
    sst = record(0x00FC, struct.pack("<II", 0, 0))
    return compound([("Workbook", biff_workbook(sst, [], extra, (164, 14), records).ljust(4096, b"\0"))])


def biff5(short_format=False):
    """An Excel 5/95 workbook (stream "Book"): texts in the Turkish code page
    its CODEPAGE record names, a sheet name in it, numbers beside them. With
    short_format, the numbers' style has a format of twelve zeros whose
    record holds ten of them."""
    name = "Kişiler".encode("cp1254")
    formats = record(0x041E, struct.pack("<HB", 164, 12) + b"0" * 10) if short_format else b""
    numbers = 16 if short_format else 15

    def globals_with(offset):
        return (record(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC))
                + record(0x0042, struct.pack("<H", 1254))
                + record(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 5) + b"Arial")
                + formats
                + b"".join(record(0x00E0, struct.pack("<HHHHIII", 0, 164 if i == 16 else 0, 0xFFF5 if i < 15 else 1,
                                                      0x20, 0, 0, 0))
                           for i in range(17))
                + record(0x0085, struct.pack("<IBBB", offset, 0, 0, len(name)) + name)
                + record(0x000A, b""))

    globals_part = globals_with(len(globals_with(0)))
    sheet = record(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC))
    for r, (number, text) in enumerate([(532123456.0, "Şükrü Çağrı"), (5321234568.0, "İğdır ığüşöç")]):
        encoded = text.encode("cp1254")
        sheet += record(0x0203, struct.pack("<HHHd", r, 0, numbers, number))
        sheet += record(0x0204, struct.pack("<HHHH", r, 1, 15, len(encoded)) + encoded)
    sheet += record(0x000A, b"")
    return compound([("Book", (globals_part + sheet).ljust(4096, b"\0"))])


def filepass():
    sst = record(0x00FC, struct.pack("<IIHB", 1, 1, 3, 0) + b"abc")
    rc4 = record(0x002F, struct.pack("<HHH", 1, 1, 1) + b"\x11" * 48)
    stream = biff_workbook(sst, [(0, 0, 0)], rc4)
    return compound([("Workbook", stream.ljust(4096, b"\0"))])


def encrypted_late():
    info = struct.pack("<HHI", 4, 4, 0x40) + b"\0" * 4090
    package = struct.pack("<Q", 9 * 1024 * 1024) + bytes(range(256)) * (9 * 1024 * 4)
    return compound([("EncryptionInfo", info), ("EncryptedPackage", package)])


def xlwt_book(cells, path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Kişiler")
    for r, c, v in cells:
        ws.write(r, c, v)
    wb.save(path)


def patch_chain(path, how):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    fat_count, dir_start = struct.unpack_from("<II", data, 0x2C)
    fat_ids = struct.unpack_from("<%dI" % min(fat_count, 109), data, 0x4C)
    per = SECTOR // 4

    def fat_at(i):
        sector, slot = fat_ids[i // per], i % per
        return (sector + 1) * SECTOR + 4 * slot

    def fat(i):
        return struct.unpack_from("<I", data, fat_at(i))[0]

    if how == "loop-directory":
        struct.pack_into("<I", data, fat_at(dir_start), dir_start)
    else:
        base = (dir_start + 1) * SECTOR
        workbook = None
        for e in range(SECTOR // 128):
            entry = data[base + 128 * e: base + 128 * (e + 1)]
            name_bytes = struct.unpack_from("<H", entry, 0x40)[0]
            if entry[:name_bytes - 2].decode("utf-16-le") == "Workbook":
                workbook = struct.unpack_from("<I", entry, 0x74)[0]
        chain = [workbook]
        while fat(chain[-1]) != END:
            chain.append(fat(chain[-1]))
        middle = len(chain) // 2
        target = chain[middle // 2] if how == "loop-middle" else 0x00FFFFF0
        struct.pack_into("<I", data, fat_at(chain[middle]), target)
    with open(path, "wb") as f:
        f.write(data)


def small_book(loop):
    """A workbook small enough to lie in the mini stream."""
    sst = record(0x00FC, struct.pack("<IIHB", 1, 1, 5, 0) + b"k\xfc\xe7\xfck")
    stream = biff_workbook(sst, [(0, 0, 0), (1, 1, 0)])
    return compound([], ("Workbook", stream), loop)


HAND_MADE = {
    "small": lambda: small_book(False),
    "loop-mini": lambda: small_book(True),
    "switching": lambda: switching()[0],
    "biff5": biff5,
    "biff5-format-short": lambda: biff5(True),
    "kinds": kinds,
    "filepass": filepass,
    "encrypted-late": encrypted_late,
    "formula-ids": formula_ids,
    "format-whole": lambda: odd_format("whole"),
    "format-short": lambda: odd_format("short"),
    "format-wide": lambda: odd_format("wide"),
    "format-count": lambda: odd_format("count"),
    "format-id": lambda: odd_format("id"),
    "inf-rk": lambda: bad_number_records("rk"),
    "nan-formula": lambda: bad_number_records("formula"),
}


def write(kind, path):
    if kind == "letters":
        xlwt_book([(0, 0, "a" * 20000)], path)
    elif kind == "sh-number":
        xlwt_book([(0, 0, "ş" * 10000), (0, 1, 5321234567)], path)
    elif kind == "sh-alone":
        xlwt_book([(0, 0, "ş" * 10000)], path)
    elif kind in ("rows-65536", "loop-middle", "loop-directory", "chain-off-file"):
        xlwt_book([(r, c, v) for r in range(65536) for c, v in ((0, 5320000000 + r), (1, "Kişi %d" % r))], path)
        if kind != "rows-65536":
            patch_chain(path, kind)
    elif kind == "text-cell-marker":
        # Stored as two-byte characters (the last is past Latin-1), so the
        # file's bytes hold the stream name a protected package has.
        xlwt_book([(0, 0, "GsmNo"), (1, 0, "EncryptedPackage"), (1, 1, "EncryptedPackageş")], path)
    elif kind == "zero-format":
        import datetime
        import xlwt
        book = xlwt.Workbook(encoding="utf-8")
        sheet = book.add_sheet("Kişiler")
        ten, five, four = (xlwt.easyxf(num_format_str=f) for f in ("0000000000", "00000", "0000"))
        sheet.write(0, 0, "GsmNo")
        sheet.write(0, 1, "Kod")
        sheet.write(1, 0, 532123456, ten)  # an RK record
        sheet.write(2, 0, 5321234567, ten)  # a NUMBER record
        sheet.write(3, 0, 212123456.4, ten)
        sheet.write(1, 1, 42, five)
        sheet.write(2, 1, 12.6, five)
        sheet.write(3, 1, -7, four)
        sheet.write(1, 2, 532123456)
        sheet.write(1, 3, datetime.date(2009, 1, 2), xlwt.easyxf(num_format_str="DD.MM.YYYY"))
        book.save(path)
    elif kind == "office-formats":
        # What an office's workbook holds: amounts, lira, percentages, dates
        # with and without times and in Turkish words, text, whole numbers.
        import datetime
        import xlwt
        book = xlwt.Workbook(encoding="utf-8")
        sheet = book.add_sheet("Müşteriler")
        codes = ["0.00", '#,##0.00 "TL"', "0%", "DD.MM.YYYY HH:MM", "[$-41F]d mmmm yyyy", "@", "0", "#,##0",
                 "General", "0.0E+00"]
        for c, code in enumerate(codes):
            sheet.write(0, c, code)
            style = xlwt.easyxf(num_format_str=code)
            for r, value in enumerate([5321234567, 1234.5678, 0.256, -42.5, 39815.75], start=1):
                if "YY" in code or "yy" in code:
                    value = datetime.datetime(2009, 1, 2, 18, 0) if r == 1 else 39815 + r
                sheet.write(r, c, value, style)
        book.save(path)
    elif kind in NOT_A_NUMBER:
        with_bad_number(path, NOT_A_NUMBER[kind])
    elif kind.endswith(".xlsx") and kind[:-5] in NOT_A_NUMBER:
        bad_number_xlsx(path, kind[:-5])
    elif kind in HAND_MADE:
        with open(path, "wb") as f:
            f.write(HAND_MADE[kind]())
    else:
        raise SystemExit("unknown kind " + kind)


def shown(book, cell):
    """What xlrd reads, as Excel shows it to a Turkish user: a JSON string, or
    a plain number (repr) for one its format leaves as it is. Dates by
    xlrd's reading of the cell's format, numbers whose format is zeros alone
    padded to its width, booleans and errors in Excel's words."""
    import xlrd
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return json.dumps(cell.value)
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return json.dumps("DOĞRU" if cell.value else "YANLIŞ")
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return json.dumps(xlrd.error_text_from_code[cell.value])
    if cell.ctype == xlrd.XL_CELL_DATE:
        y, mo, d, h, mi, sec = xlrd.xldate_as_tuple(cell.value, book.datemode)
        text = "%02d.%02d.%04d" % (d, mo, y)
        if (h, mi, sec) != (0, 0, 0):
            text += " %02d:%02d:%02d" % (h, mi, sec)
        return json.dumps(text)
    code = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
    if code and set(code) == {"0"} and cell.value == cell.value and abs(cell.value) != float("inf"):
        whole = int(abs(cell.value) + 0.5)
        return json.dumps(("-" if cell.value < 0 and whole else "") + str(whole).zfill(len(code)))
    return repr(cell.value)


def cells(path):
    """Every cell xlrd reads that holds a value (a text of no characters holds none)."""
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for s in range(book.nsheets):
        sheet = book.sheet_by_index(s)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) or cell.value == "":
                    continue
                out.append("%d\t%d\t%d\t%s" % (s, r, c, shown(book, cell)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "cells":
        cells(sys.argv[2])
    else:
        raise SystemExit(__doc__)
