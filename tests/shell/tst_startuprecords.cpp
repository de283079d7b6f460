#include "core/db/pellorastatus.h"
#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/net/gateway.h"
#include "shell/startup.h"
#include "shellfixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

// What Textoria's start says of its data file: a package id an earlier run could
// not write, and a data file it cannot write.
class TestStartupRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { QVERIFY(f.fresh()); }
    void cleanup() { f.finish(); }

    void heldPackageIdIsWrittenAtTheNextStart();
    void damagedHeldFileIsSaidOnce();
    void heldNumberARestoreLeftWithoutItsSendIsSaidOnce_data();
    void heldNumberARestoreLeftWithoutItsSendIsSaidOnce();
    void readOnlyDataFileIsSaid();
    void heldPelloraIsSaidAtEachStartWhileItHolds();

private:
    void storeLogin(const QString &saveset)
    {
        QVERIFY(SaveUserSettings(*f.secrets, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"),
                                 saveset));
    }
    Startup::Outcome start()
    {
        Startup::Deps deps;
        deps.state = &f.state;
        deps.prompt = &f.prompt;
        deps.shell = &f.shell;
        deps.secrets = f.secrets.get();
        deps.accountInfo = [this](const QString &u, const QString &p) { return Gateway(f.settings, f.buffers).getinfo(u, p); };
        deps.loginDialog = [] { return true; };
        deps.dataFolder = f.db->folder();
        Startup startup(deps);
        return startup.run();
    }

    ShellFixture f;
};

// A run whose package was taken but whose record could not be written, and that
// ended before the file took it: the next start writes the package id and says
// so, never that the program closed during the send.
void TestStartupRecords::heldPackageIdIsWrittenAtTheNextStart()
{
    storeLogin(QStringLiteral("1"));
    QVERIFY(Db::OpenDatabase());
    const QDateTime when(QDate(2026, 3, 2), QTime(14, 5, 7));
    {
        HeldPackageIds held(HeldPackageIds::fileIn(f.db->folder(), SendTrace::TextoriaTable));
        SendTrace trace(Db::DbConnection(), SendTrace::TextoriaTable, &held);
        const auto traced = trace.begin(QStringLiteral("Hızlı SMS Gönder"), QStringLiteral("merhaba"), 1, when, true);
        QVERIFY(traced);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 1")));
        QVERIFY(!trace.settle(*traced, SendOutcome::Taken, QStringLiteral("100101")));
        QVERIFY(trace.held());
        QVERIFY(held.writeHeld(Db::DbConnection()).written.isEmpty()); // still read-only: held
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 0")));
    } // the run ends with it held: only its file knows it
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1);
    const QString text = f.prompt.shown.first().text;
    QVERIFY2(text.contains(QStringLiteral("100101")) && text.contains(QStringLiteral("şimdi yazıldı"))
                 && text.contains(QStringLiteral("Hızlı SMS Gönder")) && !text.contains(QStringLiteral("kapandı")),
             qPrintable(text));
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT msgid FROM GidenMesaj")).value_or(QList<Sql::Row>()),
             QList<Sql::Row>({{QStringLiteral("100101")}}));
    QVERIFY(!QFile::exists(HeldPackageIds::fileIn(f.db->folder(), SendTrace::TextoriaTable)));
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1); // said once
}

// A held-number file that cannot be read (here 4 kB of garbage) is moved aside and
// named in the start box, once; the start goes on.
void TestStartupRecords::damagedHeldFileIsSaidOnce()
{
    storeLogin(QStringLiteral("1"));
    const QString path = HeldPackageIds::fileIn(f.db->folder(), SendTrace::TextoriaTable);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray garbage(4096, Qt::Uninitialized);
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 131 + 7) % 251) == '{' ? 'x' : char((i * 131 + 7) % 251);
    file.write(garbage);
    file.close();
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1);
    const QString text = f.prompt.shown.first().text;
    QVERIFY2(text.contains(path) && text.contains(QStringLiteral("kenara alındı")), qPrintable(text));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(f.db->folder()).entryList({QStringLiteral("held-package-ids.json.okunamayan-*")}).size(), 1);
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1); // said once
}

void TestStartupRecords::heldNumberARestoreLeftWithoutItsSendIsSaidOnce_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("journal");
    QTest::newRow("Textoria's send") << SendTrace::TextoriaTable << "Hızlı SMS Gönder" << "Textoria'nın günlüğünde";
    // Pellora kept it at its own start; only its notices said it so far.
    QTest::newRow("Pellora's send") << SendTrace::ServiceTable << "Ajanda hatırlatması" << "Pellora'nın günlüğünde";
}

// A taken send's number was held; a restore then took the send's rows away. The
// start box names the number, the kind and the moment, and whose journal kept it,
// once.
void TestStartupRecords::heldNumberARestoreLeftWithoutItsSendIsSaidOnce()
{
    QFETCH(QString, table);
    QFETCH(QString, kind);
    QFETCH(QString, journal);
    storeLogin(QStringLiteral("1"));
    QVERIFY(Db::OpenDatabase());
    const QDateTime when(QDate(2026, 3, 2), QTime(14, 5, 7));
    {
        HeldPackageIds held(HeldPackageIds::fileIn(f.db->folder(), table));
        SendTrace trace(Db::DbConnection(), table, &held);
        const auto traced = trace.begin(kind, QStringLiteral("5321234567"), 1, when, true);
        QVERIFY(traced);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 1")));
        QVERIFY(!trace.settle(*traced, SendOutcome::Taken, QStringLiteral("100202")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA query_only = 0")));
        // As a backup from before the send restored leaves the file.
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM %1").arg(table)));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM SendToken")));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM GidenMesaj")));
        if (table == SendTrace::ServiceTable)
            QCOMPARE(held.writeHeld(Db::DbConnection()).lost.size(), 1);
    }
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1);
    const QString text = f.prompt.shown.first().text;
    for (const QString &part : {QStringLiteral("100202"), kind, journal, QStringLiteral("02.03.2026 14:05")})
        QVERIFY2(text.contains(part), qPrintable(text));
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 1); // said once
}

void TestStartupRecords::readOnlyDataFileIsSaid()
{
    storeLogin(QStringLiteral("1"));
    QVERIFY(!Startup::readOnlyWarning(f.db->folder()));
    const QString path = QDir(f.db->folder()).filePath(QStringLiteral("data.mdb"));
    const auto mode = QFile::permissions(path);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    start();
    QVERIFY(QFile::setPermissions(path, mode));
    QVERIFY(!f.prompt.shown.isEmpty());
    const QString warning = f.prompt.shown.first().text;
    QVERIFY2(warning.contains(QStringLiteral("salt okunur")) && warning.contains(path), qPrintable(warning));
    QCOMPARE(f.prompt.shown.first().icon, Prompt::Icon::Critical);
}

// Pellora holds its sends and polls (its journal cannot be read): each start says
// why, what waits and what ends it, until the hold is over.
void TestStartupRecords::heldPelloraIsSaidAtEachStartWhileItHolds()
{
    storeLogin(QStringLiteral("1"));
    const PelloraHold::Hold hold{QStringLiteral("gönderim günlüğü okunamıyor; hatırlatma gitmiyor."),
                                 QStringLiteral("Dosyanın iznini düzeltince Pellora kendiliğinden devam eder."),
                                 QStringLiteral("Günlük: /yol/pellora-sent-journal.jsonl")};
    QVERIFY(PelloraHold::hold(f.db->folder(), hold));
    for (int run = 1; run <= 2; ++run) {
        QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
        QCOMPARE(f.prompt.shown.size(), run);
        const QString text = f.prompt.shown.last().text;
        QVERIFY2(text.startsWith(QStringLiteral("Pellora bekliyor: gönderim günlüğü okunamıyor"))
                     && text.contains(hold.step) && text.contains(hold.detail),
                 qPrintable(text));
        QCOMPARE(f.prompt.shown.last().icon, Prompt::Icon::Warning);
    }
    QVERIFY(PelloraHold::release(f.db->folder()));
    QCOMPARE(start(), Startup::Outcome::ShowMainWindow);
    QCOMPARE(f.prompt.shown.size(), 2);
}

QTEST_MAIN(TestStartupRecords)
#include "tst_startuprecords.moc"
