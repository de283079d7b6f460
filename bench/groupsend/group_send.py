#!/usr/bin/python3
"""The peer of a group send: what Textoria does from İleri to the request, done by
a short script. Reads the members of a group of data.mdb with the contact row
each text is personalised from, fills the placeholders, and builds the send
request document (one Message per member) as UTF-8 bytes.

    group_send.py DATA_FOLDER [GROUP] [TEXT]

Prints the members, the document's size and the seconds taken."""
import re, sqlite3, sys, time
from xml.sax.saxutils import escape

folder = sys.argv[1]
group = sys.argv[2] if len(sys.argv) > 2 else "Herkes"
text = sys.argv[3] if len(sys.argv) > 3 else \
    "Sayin [##Ad##] [##Soyad##], dogum gununuz [##DGun##] kutlu olsun. Size ozel indirim kodunuz hazir."

start = time.monotonic()
db = sqlite3.connect(f"file:{folder}/data.mdb?mode=ro", uri=True)
columns = [r[1] for r in db.execute("PRAGMA table_info(TelDef)")]
where = {c.lower(): i for i, c in enumerate(columns)}
dates = {"dgun", "evyil"}


def dotted(v):
    return f"{v[0:2]}.{v[2:4]}.{v[4:]}" if len(v) == 8 else v


marker = re.compile(r"\[##(.*?)##\]")
gid = db.execute("SELECT id FROM Grup WHERE Grup = ?", (group,)).fetchone()[0]
rows = db.execute(
    "SELECT TelDef.GsmNo, c.* FROM KisiGrup JOIN TelDef ON TelDef.id = KisiGrup.kisiid "
    "JOIN Grup ON Grup.id = KisiGrup.grupid LEFT JOIN TelDef c ON c.id = (SELECT f.id FROM TelDef f "
    "WHERE f.GsmNo = TelDef.GsmNo ORDER BY f.id LIMIT 1) WHERE KisiGrup.grupid = ? ORDER BY KisiGrup.id", (gid,))
parts = ["<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord><Action>41</Action><Messages>"]
members = 0
for row in rows:
    number, contact = row[0], row[1:]

    def value(m):
        name = m.group(1).strip().lower()
        at = where.get(name)
        if at is None or contact[0] is None:
            return ""
        v = contact[at] or ""
        return dotted(v) if name in dates else v

    body = marker.sub(value, text).replace("\r", "").replace("\n", " ")
    parts.append(f"<Message><Mesgbody>{escape(body)}</Mesgbody><Number>{escape(number or '')}</Number></Message>")
    members += 1
parts.append("</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>")
document = "".join(parts).encode("utf-8")
print(f"members {members}, document {len(document)} bytes, {time.monotonic() - start:.2f} s")
