"""The peer of "Gruba Kişi Ekle": a short standard-library script doing on the
same data.mdb what the dialog's "Tümünü aktar" asks of the database, and the
reads the phone book's screen needs after it: the statement adding every
contact not yet in the group, then the group's member count and its first
screen of members in name order (SQLite's own order: Python has no Turkish
collation), and the heading's two counts. Run in a transaction rolled back, so
the data stays for the step measured. Prints its seconds and CPU seconds.
    group_add_peer.py DATA_MDB GROUP_ID"""
import resource
import sqlite3
import sys
import time


def main(database, group):
    start = time.perf_counter()
    db = sqlite3.connect(database, isolation_level=None)
    db.execute("BEGIN")
    db.execute("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef WHERE NOT EXISTS "
               "(SELECT 1 FROM KisiGrup WHERE KisiGrup.kisiid = TelDef.id AND KisiGrup.grupid = ?)", (group, group))
    members = db.execute("SELECT count(*) FROM KisiGrup WHERE grupid = ?", (group,)).fetchone()[0]
    shown = db.execute("SELECT TelDef.id, GsmNo, Ad, Soyad FROM TelDef JOIN KisiGrup ON KisiGrup.kisiid = TelDef.id "
                       "WHERE KisiGrup.grupid = ? ORDER BY Ad, TelDef.id LIMIT 500", (group,)).fetchall()
    contacts = db.execute("SELECT count(*) FROM TelDef").fetchone()[0]
    groups = db.execute("SELECT count(*) FROM Grup").fetchone()[0]
    took = time.perf_counter() - start
    db.execute("ROLLBACK")
    own = resource.getrusage(resource.RUSAGE_SELF)
    print("peer members: %d (first screen %d rows), contacts %d, groups %d" % (members, len(shown), contacts, groups))
    print("peer seconds: %.2f" % took)
    print("peer CPU seconds: %.2f" % (own.ru_utime + own.ru_stime))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
