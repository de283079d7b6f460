// The real program and what the provider's number says: a package taken on any
// HTTP status is one send, logged with its number and never sent again; and what
// Pellora sent stays sent when a backup from before it is restored.
#include "pelloraprocessfixture.h"
#include "support/signwaits.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/text/sharedprocs.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

class TestPelloraRestore : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void packageTakenOnAnyStatusIsOneSend_data();
    void packageTakenOnAnyStatusIsOneSend();
    void restoreOfABackupBeforeTheSendsSendsNothingAgain_data();
    void restoreOfABackupBeforeTheSendsSendsNothingAgain();

private:
    QString dataFile() const { return QDir(homePath()).filePath(QStringLiteral("data.mdb")); }
    void stop(QProcess &service)
    {
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(finished.wait(60000));
        QCOMPARE(service.exitCode(), 0);
    }
    // The package ids the simulator gave, in order.
    static QStringList packageIds(const ProviderSimulator &sim)
    {
        QStringList out;
        for (const auto &e : sim.log()) {
            const QString id = GatewayProtocol::packageIdFromReply(e.replyBody);
            if (e.service == QLatin1String("gateway") && e.replyBody.startsWith(QLatin1String("ID")))
                out << id;
        }
        return out;
    }
    QString msgids()
    {
        const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT msgid FROM GidenMesaj ORDER BY id"));
        QStringList out;
        for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
            out << r.at(0).toString();
        return out.join(QLatin1Char(','));
    }
};

void TestPelloraRestore::packageTakenOnAnyStatusIsOneSend_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("switchKind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("taken");
    for (const char *kind : {"agenda", "birthday", "reply"}) {
        // A provider answers a package it holds with 409 and the package's id.
        QTest::addRow("%s: 409 with its id", kind) << kind << "takenWithStatus" << "" << 409 << true;
        QTest::addRow("%s: 200 with its id", kind) << kind << "takenWithStatus" << "" << 200 << true;
        // Turned away: nothing kept, nothing logged.
        QTest::addRow("%s: 409 with 01", kind) << kind << "reply" << "01" << 409 << false;
        QTest::addRow("%s: 409 empty", kind) << kind << "reply" << "" << 409 << false;
    }
}

// One due send of `kind` is answered with `status` (and `body`, or the package's
// id as the provider took it) at every request: a taken one goes once, with one
// row that carries its number, said as sent; a refused one keeps no row.
void TestPelloraRestore::packageTakenOnAnyStatusIsOneSend()
{
    QFETCH(QString, kind);
    QFETCH(QString, switchKind);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(bool, taken);
    ProviderSimulator sim;
    prepareAccount(sim);
    if (kind != QLatin1String("reply")) {
        prepareDueWork({kind});
    } else {
        sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("905321234567"), QStringLiteral("merhaba"));
    }
    sim.addSwitch({QStringLiteral("gateway"), -1, switchKind, body, status, 1000});
    QProcess service;
    QVERIFY(startFast(service, sim, QStringLiteral("2026-03-02T10:00:00")));
    QTRY_VERIFY_WITH_TIMEOUT(requests(sim, QStringLiteral("gateway")) >= 1, 60000);
    // Many rounds of every job later (reminders every 3 polls, greetings every 6).
    QVERIFY(waitForPolls(sim, 30));
    const QString text = notices();
    if (taken) {
        QCOMPARE(requests(sim, QStringLiteral("gateway")), 1);
        const QStringList ids = packageIds(sim);
        QCOMPARE(ids.size(), 1);
        QCOMPARE(msgids(), ids.first());
        QVERIFY2(!text.contains(QStringLiteral("gönderilemedi")), qPrintable(text));
        if (kind == QLatin1String("agenda"))
            QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '1'")), 1);
        if (kind == QLatin1String("reply"))
            QCOMPARE(count(QStringLiteral("int_return")), 1);
    } else {
        QVERIFY(packageIds(sim).isEmpty());
        QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid <> ''")), 0);
        QVERIFY2(text.contains(QStringLiteral("gönderilemedi")), qPrintable(text));
        if (kind == QLatin1String("agenda"))
            QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '0'")), 1); // waits to go when taken
    }
    stop(service);
}

void TestPelloraRestore::restoreOfABackupBeforeTheSendsSendsNothingAgain_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("packages");
    // > 0: after the sends, a run with the clock that many days ahead (a wrong BIOS
    // date, a VM resumed) sent a reminder of its own before the clock was set right.
    QTest::addColumn<int>("aheadDays");
    // The inbound records beside data.mdb (the marks, their copy, the spool) gone
    // before the restored file's first run, each of them a folder.
    QTest::addColumn<bool>("inboundRecordsLost");
    QTest::newRow("reminders") << QStringList{QStringLiteral("agenda")} << 1 << 0 << false;
    QTest::newRow("the day's greetings") << QStringList{QStringLiteral("birthday"), QStringLiteral("anniversary"),
                                                        QStringLiteral("custom")}
                                         << 3 << 0 << false;
    QTest::newRow("both") << QStringList{QStringLiteral("agenda"), QStringLiteral("birthday")} << 2 << 0 << false;
    QTest::newRow("greetings after a clock 4 days ahead") << QStringList{QStringLiteral("birthday")} << 1 << 4 << false;
    QTest::newRow("reminders after a clock 400 days ahead") << QStringList{QStringLiteral("agenda")} << 1 << 400 << false;
    QTest::newRow("greetings and reminders, the inbound records gone")
        << QStringList{QStringLiteral("agenda"), QStringLiteral("birthday"), QStringLiteral("anniversary")} << 3 << 0
        << true;
}

// A backup taken with the sends due, the sends gone, the backup restored while
// Pellora is stopped, Pellora started again: nothing goes a second time, and the
// restored log holds every package with its number.
void TestPelloraRestore::restoreOfABackupBeforeTheSendsSendsNothingAgain()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, packages);
    QFETCH(int, aheadDays);
    QFETCH(bool, inboundRecordsLost);
    ProviderSimulator sim;
    prepareAccount(sim);
    prepareDueWork(kinds, 3);
    const QString backup = QDir(homePath()).filePath(QStringLiteral("yedek.mdb"));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
    const QString start = QStringLiteral("2026-03-02T10:00:00");
    {
        QProcess service;
        QVERIFY(startFast(service, sim, start));
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("GidenMesaj WHERE msgid <> ''")), packages, 60000);
        stop(service);
    }
    if (aheadDays > 0) {
        const QDateTime ahead = QDateTime::fromString(start, Qt::ISODate).addDays(aheadDays);
        QVERIFY(Sql::exec(Db::DbConnection(),
                          QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, '5321234999', "
                                         "'ileride', '0')"),
                          {DateTimeText(ahead.addSecs(-3600))}));
        QProcess service;
        QVERIFY(startFast(service, sim, ahead.toString(Qt::ISODate)));
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("GidenMesaj WHERE msgid <> ''")), packages + 1, 60000);
        stop(service);
        ++packages;
    }
    const QStringList sent = packageIds(sim);
    QCOMPARE(sent.size(), packages);

    Db::CloseDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(dataFile() + suffix);
    QVERIFY(QFile::copy(backup, dataFile()));
    Db::adoptReplacedFile();
    QVERIFY(Db::OpenDatabase());
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
    if (inboundRecordsLost) {
        for (const char *name : {"pellora-inbound.marks", "pellora-inbound.marks-copy", "pellora-inbound.spool"}) {
            const QString record = QDir(homePath()).filePath(QLatin1String(name));
            QFile::remove(record);
            QVERIFY(QDir().mkdir(record));
        }
    }

    QProcess service;
    QVERIFY(startFast(service, sim, start));
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(QStringLiteral("gönderim günlüğünden kayda geçirildi")), 60000);
    // Greetings run every 6 polls, reminders every 3: several rounds of each.
    if (kinds.contains(QStringLiteral("birthday")) || kinds.contains(QStringLiteral("anniversary")))
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("OtoMesaj")), 1, 60000);
    QVERIFY(waitForPolls(sim, 30));
    QCOMPARE(packageIds(sim), sent);
    QStringList logged = msgids().split(QLatin1Char(','));
    logged.sort();
    QStringList expected = sent;
    expected.sort();
    QCOMPARE(logged, expected);
    if (kinds.contains(QStringLiteral("agenda")))
        QCOMPARE(count(QStringLiteral("Ajanda WHERE status = '0'")), 0);
    const QString text = notices();
    QCOMPARE(text.count(QStringLiteral("gönderim günlüğünden kayda geçirildi")), 1);
    stop(service);
}

QTEST_MAIN(TestPelloraRestore)
#include "tst_pellorarestore.moc"
