#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "support/fifoguard.h"
#include "support/filelimit.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include <sys/resource.h>

// Package ids whose record could not be written: each goes only into its own
// send's row, or is kept in the journal and said when a restore took that send
// away; what earlier runs held survives later holds; a damaged file of them is
// moved aside with its readable part kept, and never hangs or fills the program.
class TestHeldPackageIds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void runsThatCannotWriteKeepEveryId_data();
    void runsThatCannotWriteKeepEveryId();
    void restoreBetweenHoldAndWrite_data();
    void restoreBetweenHoldAndWrite();
    void damagedFileIsMovedAsideWithItsReadablePart_data();
    void damagedFileIsMovedAsideWithItsReadablePart();
    void fileOfTheEarlierVersionIsWritten();

private:
    QSqlDatabase db() const { return Db::DbConnection(); }
    QString heldFile() const { return HeldPackageIds::fileIn(m_db->folder(), SendTrace::ServiceTable); }
    SendTrace::Send begin(const QString &number, const QDateTime &when);
    static void readOnly(bool on);
    QList<Sql::Row> rows(const QString &sql, const QVariantList &binds = {}) const
    {
        return Sql::rows(db(), sql, binds).value_or(QList<Sql::Row>{{QStringLiteral("<unreadable>")}});
    }
    QString msgidOf(qint64 logId) const
    {
        const auto r = rows(QStringLiteral("SELECT msgid FROM GidenMesaj WHERE id = ?"), {logId});
        return r.size() == 1 ? r.first().first().toString() : QStringLiteral("<no row>");
    }
    QStringList asideFiles() const
    {
        return QDir(m_db->folder()).entryList({QFileInfo(heldFile()).fileName() + QStringLiteral(".okunamayan-*")},
                                              QDir::AllEntries | QDir::System | QDir::Hidden);
    }
    void backupTo(const QString &path);
    void restoreFrom(const QString &path);

    std::unique_ptr<TestDatabase> m_db;
    const QDateTime m_when{QDate(2026, 3, 2), QTime(9, 0, 0)};
};

void TestHeldPackageIds::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
}

void TestHeldPackageIds::cleanup()
{
    m_db.reset();
}

SendTrace::Send TestHeldPackageIds::begin(const QString &number, const QDateTime &when)
{
    const auto send = SendTrace(db(), SendTrace::ServiceTable)
                          .begin(QStringLiteral("Ajanda hatırlatması"), number, 1, when,
                                 SendTrace::LogRow{QStringLiteral("Ajanda"), QStringLiteral("Toplantı")}, {});
    return send.value_or(SendTrace::Send{});
}

void TestHeldPackageIds::readOnly(bool on)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = %1").arg(on ? 1 : 0)));
}

void TestHeldPackageIds::backupTo(const QString &path)
{
    QVERIFY(Sql::exec(db(), QStringLiteral("VACUUM INTO ?"), {path}));
}

// As a restore does it: the program's file replaced by the backup.
void TestHeldPackageIds::restoreFrom(const QString &path)
{
    Db::CloseDatabase();
    const QString live = m_db->path();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(live + suffix);
    QVERIFY(QFile::copy(path, live));
    Db::adoptReplacedFile();
    QVERIFY(Db::OpenDatabase());
}

void TestHeldPackageIds::runsThatCannotWriteKeepEveryId_data()
{
    QTest::addColumn<bool>("fileRefusesAtFirst");
    QTest::newRow("file written at each hold") << false;
    QTest::newRow("file refuses the first hold too") << true;
}

// Run 1 holds A and ends; run 2 starts while the data file still refuses, and
// holds B: the file holds both, and a run that can write puts each into its row.
void TestHeldPackageIds::runsThatCannotWriteKeepEveryId()
{
    QFETCH(bool, fileRefusesAtFirst);
    const SendTrace::Send a = begin(QStringLiteral("5339998800"), m_when);
    const SendTrace::Send b = begin(QStringLiteral("5339998801"), m_when.addSecs(60));
    QVERIFY(a.id > 0 && b.id > 0 && a.logId != b.logId);
    readOnly(true);
    {
        HeldPackageIds run1(heldFile());
        run1.readFile();
        SendTrace trace(db(), SendTrace::ServiceTable, &run1);
        if (fileRefusesAtFirst) {
            withFileLimit(0, [&] { QVERIFY(!trace.settle(a, SendOutcome::Taken, QStringLiteral("5001"))); });
            QVERIFY(!QFile::exists(heldFile()));
        } else {
            QVERIFY(!trace.settle(a, SendOutcome::Taken, QStringLiteral("5001")));
        }
        QVERIFY(trace.held());
        // Still refused: nothing written, but the file takes what memory held.
        const auto outcome = run1.writeHeld(db());
        QVERIFY(outcome.written.isEmpty() && outcome.lost.isEmpty());
        QVERIFY(QFile::exists(heldFile()));
    }
    {
        HeldPackageIds run2(heldFile());
        run2.readFile();
        QCOMPARE(run2.held().size(), 1);
        QVERIFY(run2.writeHeld(db()).written.isEmpty());
        SendTrace trace(db(), SendTrace::ServiceTable, &run2);
        QVERIFY(!trace.settle(b, SendOutcome::Taken, QStringLiteral("5002")));
        QCOMPARE(run2.held().size(), 2);
    }
    readOnly(false);
    HeldPackageIds run3(heldFile());
    run3.readFile();
    QCOMPARE(run3.held().size(), 2);
    const auto outcome = run3.writeHeld(db());
    QCOMPARE(outcome.written.size(), 2);
    QVERIFY(outcome.lost.isEmpty());
    QCOMPARE(msgidOf(a.logId), QStringLiteral("5001"));
    QCOMPARE(msgidOf(b.logId), QStringLiteral("5002"));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM PelloraSend")).first().first().toInt(), 0);
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM SendToken")).first().first().toInt(), 0);
    QVERIFY(!QFile::exists(heldFile()));
    QVERIFY(HeldPackageIds::writtenText(outcome.written.first()).contains(QStringLiteral("şimdi yazıldı")));
}

void TestHeldPackageIds::restoreBetweenHoldAndWrite_data()
{
    QTest::addColumn<bool>("backupAfterTheSendBegan");
    QTest::addColumn<bool>("laterSend");
    QTest::newRow("backup from before, no later send") << false << false;
    QTest::newRow("backup from before, a later send in its row") << false << true;
    QTest::newRow("backup with the send's record") << true << false;
}

// A package id held, the run killed, a backup restored: the id goes to its own
// row when the backup holds that send; otherwise to no row, not even to a later
// send that got the same row ids (and even the same kind and moment), but into the
// journal, and said as such.
void TestHeldPackageIds::restoreBetweenHoldAndWrite()
{
    QFETCH(bool, backupAfterTheSendBegan);
    QFETCH(bool, laterSend);
    const QString before = QDir(m_db->folder()).filePath(QStringLiteral("yedek-once.mdb"));
    const QString after = QDir(m_db->folder()).filePath(QStringLiteral("yedek-sonra.mdb"));
    backupTo(before);
    const SendTrace::Send a = begin(QStringLiteral("5339998800"), m_when);
    backupTo(after);
    readOnly(true);
    {
        HeldPackageIds killed(heldFile());
        SendTrace trace(db(), SendTrace::ServiceTable, &killed);
        QVERIFY(!trace.settle(a, SendOutcome::Taken, QStringLiteral("5001")));
    }
    readOnly(false);
    restoreFrom(backupAfterTheSendBegan ? after : before);
    SendTrace::Send other;
    if (laterSend) {
        other = begin(QStringLiteral("5330000000"), m_when);
        QCOMPARE(other.id, a.id); // the very row ids of the held send
        QCOMPARE(other.logId, a.logId);
    }

    HeldPackageIds next(heldFile());
    next.readFile();
    const auto outcome = next.writeHeld(db());
    QVERIFY(next.isEmpty());
    QVERIFY(!QFile::exists(heldFile()));
    const auto journal = rows(QStringLiteral("SELECT ref, day, state, moment FROM PelloraJournal WHERE kind = ?"),
                              {HeldPackageIds::LostKind});
    if (backupAfterTheSendBegan) {
        QCOMPARE(outcome.written.size(), 1);
        QVERIFY(outcome.lost.isEmpty());
        QCOMPARE(msgidOf(a.logId), QStringLiteral("5001"));
        QVERIFY(journal.isEmpty());
        return;
    }
    QVERIFY(outcome.written.isEmpty());
    QCOMPARE(outcome.lost.size(), 1);
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM GidenMesaj WHERE msgid = '5001'")).first().first().toInt(), 0);
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().at(0).toString(), QStringLiteral("5001"));
    QCOMPARE(journal.first().at(1).toString(), QStringLiteral("2026-03-02"));
    QVERIFY2(journal.first().at(2).toString().contains(QStringLiteral("Ajanda hatırlatması")),
             qPrintable(journal.first().at(2).toString()));
    QCOMPARE(journal.first().at(3).toString(), DateTimeText(m_when));
    const QString said = HeldPackageIds::lostText(outcome.lost.first());
    QVERIFY2(said.contains(QStringLiteral("5001")) && said.contains(QStringLiteral("hiçbir kayda yazılmadı"))
                 && said.contains(QStringLiteral("02.03.2026 09:00")) && !said.contains(QStringLiteral("şimdi yazıldı")),
             qPrintable(said));
    if (laterSend) {
        QCOMPARE(msgidOf(other.logId), QString()); // the later send keeps its own, empty, id
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM PelloraSend")).first().first().toInt(), 1);
        QVERIFY(SendTrace(db(), SendTrace::ServiceTable).settle(other, SendOutcome::Taken, QStringLiteral("7777")));
        QCOMPARE(msgidOf(other.logId), QStringLiteral("7777"));
    }
}

void TestHeldPackageIds::damagedFileIsMovedAsideWithItsReadablePart_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("kept");
    QTest::newRow("cut in half") << "cut" << 1;
    QTest::newRow("4 kB of garbage") << "garbage" << 0;
    QTest::newRow("100 MB of random bytes") << "random" << 0;
    QTest::newRow("a named pipe") << "fifo" << 0;
    QTest::newRow("a folder") << "folder" << 0;
    // A regular file whose read fails (/proc/self/mem at its start, for root too).
    QTest::newRow("a disk error") << "eio" << 0;
}

void TestHeldPackageIds::damagedFileIsMovedAsideWithItsReadablePart()
{
    QFETCH(QString, damage);
    QFETCH(int, kept);
    const SendTrace::Send a = begin(QStringLiteral("5339998800"), m_when);
    const SendTrace::Send b = begin(QStringLiteral("5339998801"), m_when.addSecs(60));
    std::unique_ptr<FifoGuard> fifo;
    qint64 size = 0;
    if (damage == QLatin1String("cut")) {
        readOnly(true);
        {
            HeldPackageIds run(heldFile());
            SendTrace trace(db(), SendTrace::ServiceTable, &run);
            QVERIFY(!trace.settle(a, SendOutcome::Taken, QStringLiteral("5001")));
            QVERIFY(!trace.settle(b, SendOutcome::Taken, QStringLiteral("5002")));
        }
        readOnly(false);
        QFile f(heldFile());
        const qint64 whole = f.size();
        QVERIFY(whole > 100);
        // The second entry loses its end: the first stays whole.
        QVERIFY(f.resize(whole - whole / 4));
        size = f.size();
    } else if (damage == QLatin1String("garbage") || damage == QLatin1String("random")) {
        QFile f(heldFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        const qint64 total = damage == QLatin1String("garbage") ? 4096 : qint64(100) << 20;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < total;) {
            const qint64 n = qMin<qint64>(block.size(), total - done);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            if (damage == QLatin1String("garbage"))
                block.replace('{', '(');
            QCOMPARE(f.write(block.constData(), n), n);
            done += n;
        }
        size = total;
    } else if (damage == QLatin1String("fifo")) {
        fifo = std::make_unique<FifoGuard>(heldFile());
        QVERIFY(fifo->made());
    } else if (damage == QLatin1String("eio")) {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), heldFile()));
    } else {
        QVERIFY(QDir().mkpath(heldFile()));
    }

    rusage before{};
    QCOMPARE(getrusage(RUSAGE_SELF, &before), 0);
    HeldPackageIds run(heldFile());
    run.readFile();
    rusage after{};
    QCOMPARE(getrusage(RUSAGE_SELF, &after), 0);
    if (fifo)
        QVERIFY(!fifo->fired()); // the start never waited on it
    // Reading is bounded: a file of any size costs no more than its first megabyte.
    qInfo("reading the held file: %ld kB more at the peak", after.ru_maxrss - before.ru_maxrss);
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 32 * 1024,
             qPrintable(QStringLiteral("%1 kB more").arg(after.ru_maxrss - before.ru_maxrss)));

    QCOMPARE(run.held().size(), kept);
    const QString said = run.takeDamage();
    QVERIFY2(said.contains(heldFile()) && said.contains(QStringLiteral("kenara alındı"))
                 && said.contains(QStringLiteral("%1 paket numarası korundu").arg(kept)),
             qPrintable(said));
    if (damage == QLatin1String("eio"))
        QVERIFY2(said.contains(QStringLiteral("disk hatası")), qPrintable(said)); // the read error, in our words
    QVERIFY(run.takeDamage().isEmpty()); // said once
    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), 1);
    QVERIFY2(said.contains(aside.first()), qPrintable(said));
    const QFileInfo moved(QDir(m_db->folder()).filePath(aside.first()));
    if (size > 0)
        QCOMPARE(moved.size(), size); // kept as it was, for a person to look at
    // The readable part is in a fresh file of its own; the next start says nothing more.
    QCOMPARE(QFileInfo(heldFile()).isFile(), kept > 0);
    HeldPackageIds next(heldFile());
    next.readFile();
    QVERIFY(next.takeDamage().isEmpty());
    QCOMPARE(next.held().size(), kept);
    if (kept > 0) {
        QCOMPARE(next.writeHeld(db()).written.size(), 1);
        QCOMPARE(msgidOf(a.logId), QStringLiteral("5001"));
        QCOMPARE(msgidOf(b.logId), QString());
    }
}

// The file an earlier version left (one list, no tokens) is read, and its id goes
// into the row of the same id, kind and moment that bears no token either.
void TestHeldPackageIds::fileOfTheEarlierVersionIsWritten()
{
    const SendTrace::Send a = begin(QStringLiteral("5339998800"), m_when);
    const SendTrace::Send b = begin(QStringLiteral("5339998801"), m_when);
    // Rows as the earlier version wrote them: without tokens.
    QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM SendToken")));
    const auto entry = [&](const SendTrace::Send &s, const QString &msgid, const QDateTime &moment) {
        return QJsonObject{{QStringLiteral("table"), SendTrace::ServiceTable}, {QStringLiteral("trace"), s.id},
                           {QStringLiteral("log"), s.logId}, {QStringLiteral("msgid"), msgid},
                           {QStringLiteral("msgtype"), s.msgtype}, {QStringLiteral("count"), 1},
                           {QStringLiteral("moment"), DateTimeText(moment)}};
    };
    // b's entry names another moment: not its send.
    const QJsonArray list{entry(a, QStringLiteral("5001"), m_when), entry(b, QStringLiteral("5002"), m_when.addDays(-1))};
    QFile f(heldFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    f.close();

    HeldPackageIds run(heldFile());
    run.readFile();
    QVERIFY(run.takeDamage().isEmpty());
    QCOMPARE(run.held().size(), 2);
    const auto outcome = run.writeHeld(db());
    QCOMPARE(outcome.written.size(), 1);
    QCOMPARE(outcome.lost.size(), 1);
    QCOMPARE(msgidOf(a.logId), QStringLiteral("5001"));
    QCOMPARE(msgidOf(b.logId), QString());
    QCOMPARE(rows(QStringLiteral("SELECT ref FROM PelloraJournal WHERE kind = ?"), {HeldPackageIds::LostKind}),
             QList<Sql::Row>({{QStringLiteral("5002")}}));
}

QTEST_GUILESS_MAIN(TestHeldPackageIds)
#include "tst_heldpackageids.moc"
