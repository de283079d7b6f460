/*
 * Tests the data file layer behind Db. It covers the schema and prefilled rows of a new file,
 * owner-only permissions and WAL mode, the TR collation and the tr_fold function, and transactions
 * and concurrent writers. It also covers reopening, the cleanup of duplicate KisiGrup rows on
 * open, when a file may be created, how a lost file is handled, and the read-only SideConnection
 * with its SideStop. init creates a TestDatabase for each test. Many tests call
 * Db::removeDbConnection and then Db::OpenDatabase to run the open path again against the same
 * file. cleanup clears the lost-file handler before dropping the database.
 */
#include "core/db/database.h"
#include "support/signwaits.h"
#include "core/db/pellorastatus.h"
#include "core/db/sideconnection.h"
#include "core/text/sharedprocs.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class TestDataFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void columnsInOrder_data();
    void columnsInOrder();
    void prefilledRows();
    void fileIsPrivateAndWal();
    void openFileIsMadePrivate_data();
    void openFileIsMadePrivate();
    void apostropheRoundTrip();
    void reopenAfterClose();
    void turkishOrdering();
    void turkishFolding_data();
    void turkishFolding();
    void isoDatesOrderAcrossYears();
    void idsAreNeverReused();
    void twoConnectionsWriteAtOnce();
    void transactionEnds_data();
    void transactionEnds();
    void existingFileIsNotRebuilt();
    void missingTableFailsTheCaller();
    void duplicateMembershipsGoOnOpen();
    void fileMadeOnlyAtTheStart();
    void lostFileIsNeverMadeAgain_data();
    void lostFileIsNeverMadeAgain();
    void sideConnectionOnlyReads();
    void sideReadStopsWhileWaitingForALock();
    void sideStopBeforeTheFirstStepHolds();

private:
    // Made anew per test, so each test works on a fresh data file with its prefilled rows.
    std::unique_ptr<TestDatabase> m_db;
};

void TestDataFile::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
}

void TestDataFile::cleanup()
{
    // The handler installed in lostFileIsNeverMadeAgain captures a local list by reference, so it
    // is cleared before the next test can call it.
    Db::setLostFileHandler({});
    m_db.reset();
}

void TestDataFile::columnsInOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // Order matters: the ten custom columns cf01 to cf10 sit between EvYil and resim.
    QStringList telDef{"id", "GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun", "EvYil",
                       "cf01", "cf02", "cf03", "cf04", "cf05", "cf06", "cf07", "cf08", "cf09", "cf10",
                       "resim", "RejectedNumber"};
    QTest::newRow("clientconfig") << "clientconfig"
        << QStringList{"name", "version", "username", "password", "company", "saveset", "mainimagetype", "about",
                       "aboutimagetype"};
    QTest::newRow("TelDef") << "TelDef" << telDef;
    QTest::newRow("Grup") << "Grup" << QStringList{"id", "Grup"};
    QTest::newRow("KisiGrup") << "KisiGrup" << QStringList{"id", "kisiid", "grupid"};
    QTest::newRow("CustomFields") << "CustomFields" << QStringList{"name", "caption", "type"};
    QTest::newRow("GidenMesaj") << "GidenMesaj" << QStringList{"id", "msgid", "msgtype", "msgbody", "msgdate", "sendid"};
    QTest::newRow("dbConnections") << "dbConnections" << QStringList{"id", "Ack", "CnnStr", "TName"};
    QTest::newRow("int_Settings") << "int_Settings"
        << QStringList{"ServiceStatus", "UserName", "Password", "dgType", "Type1Msg"};
    QTest::newRow("int_parametre") << "int_parametre"
        << QStringList{"Parametre", "pt", "s_field", "returnmsg", "kb", "kb_returnmsg"};
    QTest::newRow("OtoMsg") << "OtoMsg" << QStringList{"dgun", "dgunmsg", "evyil", "evyilmsg", "cust"};
    QTest::newRow("OtoMsgCustF") << "OtoMsgCustF" << QStringList{"id", "CustFName", "Msg"};
    QTest::newRow("Ajanda") << "Ajanda" << QStringList{"id", "msgdate", "gsmno", "msg", "status"};
    QTest::newRow("int_msgbox") << "int_msgbox" << QStringList{"id", "msgdate", "gsmno", "msg"};
    QTest::newRow("int_return") << "int_return" << QStringList{"id", "g_id", "returnmsg"};
    QTest::newRow("OtoMesaj") << "OtoMesaj" << QStringList{"tarih"};
    QTest::newRow("pellorastatus") << "pellorastatus" << QStringList{"status"};
    QTest::newRow("PelloraJournal") << "PelloraJournal" << QStringList{"id", "kind", "ref", "day", "state", "moment"};
    QTest::newRow("SendTrace") << "SendTrace" << QStringList{"id", "logid", "msgtype", "msgbody", "count", "moment"};
    QTest::newRow("PelloraSend") << "PelloraSend" << QStringList{"id", "logid", "msgtype", "msgbody", "count", "moment"};
    QTest::newRow("SendToken") << "SendToken" << QStringList{"id", "tbl", "trace", "token"};
    QTest::newRow("ImportRun") << "ImportRun" << QStringList{"id", "source", "rows"};
    QTest::newRow("InboundKnown") << "InboundKnown" << QStringList{"account", "ident", "n"};
    QTest::newRow("DataFile") << "DataFile" << QStringList{"ident", "counter", "step", "made"};
}

void TestDataFile::columnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // record returns fields in table order, so the comparison checks order as well as names.
    const QSqlRecord rec = m_db->db().record(table);
    QStringList actual;
    for (int i = 0; i < rec.count(); ++i)
        actual << rec.fieldName(i);
    QCOMPARE(actual, columns);

    // Internal sqlite_ tables are excluded; 23 equals the number of rows in columnsInOrder_data,
    // so any extra table fails this check in every row.
    auto count = Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' "
                                                        "AND name NOT LIKE 'sqlite_%'"));
    // The sixteen tables every data file has, Pellora's own records, the send traces
    // of both programs with their tokens, the imports under way and the inbound
    // messages Pellora knows, and what the file is.
    QCOMPARE(count->toInt(), 23);
}

void TestDataFile::prefilledRows()
{
    auto custom = Sql::rows(m_db->db(), QStringLiteral("SELECT * FROM CustomFields"));
    QVERIFY(custom);
    QCOMPARE(custom->size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Names are zero-padded to two digits (i=0 gives cf01, i=9 gives cf10), while captions are
        // not padded; every type starts as 'Text'.
        QCOMPARE(custom->at(i).at(0).toString(), QStringLiteral("cf%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        QCOMPARE(custom->at(i).at(1).toString(), QStringLiteral("Özel Tanım%1").arg(i + 1));
        QCOMPARE(custom->at(i).at(2).toString(), QStringLiteral("Text"));
    }
    // pellorastatus has one row, which writers update rather than add to; int_parametre starts
    // with a single 'noprm' row.
    auto status = Sql::rows(m_db->db(), QStringLiteral("SELECT * FROM pellorastatus"));
    QCOMPARE(status->size(), 1);
    auto rules = Sql::rows(m_db->db(), QStringLiteral("SELECT * FROM int_parametre"));
    QCOMPARE(rules->size(), 1);
    QCOMPARE(rules->first().at(0).toString(), QStringLiteral("noprm"));
    for (const char *empty : {"clientconfig", "int_Settings", "OtoMsg", "TelDef", "Grup", "GidenMesaj"}) {
        auto n = Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(empty)));
        QCOMPARE(n->toInt(), 0);
    }
}

void TestDataFile::fileIsPrivateAndWal()
{
    const QFileInfo info(m_db->path());
    // All group and other read and write bits must be clear, leaving access to the owner only.
    QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                   | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(Sql::scalar(m_db->db(), QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("wal"));
}

void TestDataFile::openFileIsMadePrivate_data()
{
    QTest::addColumn<bool>("ours");
    QTest::newRow("owned_by_this_user") << true;
    QTest::newRow("owned_by_another_user") << false;
}

// A data.mdb and its WAL files left readable by others (mode 0644) are
// tightened to 0600 when the file is ours, and left alone when it is not.
void TestDataFile::openFileIsMadePrivate()
{
    QFETCH(bool, ours);
    // Giving a file to another user needs root, so the not-ours row runs only as the superuser.
    if (!ours && ::geteuid() != 0)
        QSKIP("only the superuser can give a file to another user");
    const QString path = m_db->path();
    // This row is checked after the reopen, to show that the permission change keeps the data.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
    Db::removeDbConnection();
    // A reader left open keeps the WAL files in place while the program starts.
    QVERIFY(Db::openConnection(QStringLiteral("komsu"), path));
    const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    for (const QString &f : files) {
        QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        // All three files are loosened, and for the not-ours row also handed to another uid,
        // before the program opens them.
        QCOMPARE(::chmod(QFile::encodeName(f).constData(), 0644), 0);
        if (!ours)
            QCOMPARE(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
    }

    // The open must tighten only the files this user owns and leave the others at 0644.
    QVERIFY(Db::OpenDatabase());
    for (const QString &f : files) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, ours ? 0600u : 0644u);
    }
    // Nothing stored is lost on the way.
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup = 'A'"))->toInt(), 1);
    // The neighbouring connection is closed and removed so that it no longer holds the file or its
    // WAL.
    QSqlDatabase::database(QStringLiteral("komsu"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("komsu"));
}

void TestDataFile::apostropheRoundTrip()
{
    // Bound values keep the apostrophe and the SQL-like text as plain data, and the table survives
    // the insert.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
                      {QStringLiteral("5321234567"), QStringLiteral("O'Brien"), QStringLiteral("x'); DROP TABLE TelDef; --")}));
    auto rows = Sql::rows(m_db->db(), QStringLiteral("SELECT Ad, Soyad FROM TelDef WHERE Ad = ?"),
                          {QStringLiteral("O'Brien")});
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().at(0).toString(), QStringLiteral("O'Brien"));
    QCOMPARE(rows->first().at(1).toString(), QStringLiteral("x'); DROP TABLE TelDef; --"));
}

void TestDataFile::reopenAfterClose()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
    Db::CloseDatabase();
    QVERIFY(!Db::DbConnection().isOpen());
    QVERIFY(Db::OpenDatabase());
    // Once the connection is open, a second OpenDatabase only returns true.
    QVERIFY(Db::OpenDatabase()); // open: nothing happens
    auto n = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup"));
    QVERIFY(n);
    QCOMPARE(n->toInt(), 1);
    // The collation survives the reopen.
    QVERIFY(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT Grup FROM Grup ORDER BY Grup COLLATE TR")));
}

void TestDataFile::turkishOrdering()
{
    const QStringList names{"Çağla", "Zeynep", "Ali", "İsmail", "Şule", "Ömer", "ılgın", "Irmak", "Cem", "Ozan", "Sena"};
    for (const QString &n : names)
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO TelDef (Ad) VALUES (?)"), {n}));
    auto rows = Sql::rows(m_db->db(), QStringLiteral("SELECT Ad FROM TelDef ORDER BY Ad COLLATE TR"));
    QStringList ordered;
    for (const auto &r : *rows)
        ordered << r.at(0).toString();
    QCOMPARE(ordered, (QStringList{"Ali", "Cem", "Çağla", "ılgın", "Irmak", "İsmail", "Ozan", "Ömer", "Sena", "Şule",
                                   "Zeynep"}));
}

void TestDataFile::turkishFolding_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("I-and-dotless") << "IŞIK" << "ışık" << true;
    QTest::newRow("dotted-I") << "İSTANBUL" << "istanbul" << true;
    QTest::newRow("I-is-i") << "ISPARTA" << "isparta" << true; // users type "BILGI" for "bilgi"
    QTest::newRow("other-letter") << "Isparta" << "Ankara" << false;
    QTest::newRow("plain") << "Ankara" << "ANKARA" << true;
    QTest::newRow("dotless-for-dotted") << "İzmir" << "ızmır" << true;
    QTest::newRow("decomposed-dotted-I") << "İzmir" << QStringLiteral("I\u0307ZMI\u0307R") << true;
    QTest::newRow("s-cedilla-is-not-s") << "Şile" << "sile" << false;
}

void TestDataFile::turkishFolding()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO TelDef (Sehir) VALUES (?)"), {stored}));
    auto n = Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM TelDef WHERE tr_fold(Sehir) = tr_fold(?)"),
                         {typed});
    QCOMPARE(n->toInt() == 1, matches);
}

void TestDataFile::isoDatesOrderAcrossYears()
{
    // DateTimeText gives 'yyyy-MM-dd HH:mm:ss' text, so plain text order is time order across the
    // year end; the BETWEEN range takes only 2025-12-31 23:59:59 and 2026-01-01 00:00:00, which
    // gives 2.
    const QList<QDateTime> moments{QDateTime(QDate(2026, 1, 2), QTime(9, 0)), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)),
                                   QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2025, 2, 10), QTime(8, 0))};
    for (const QDateTime &m : moments)
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgdate) VALUES (?, ?)"),
                          {DateTimeText(m), DateTimeText(m)}));
    auto rows = Sql::rows(m_db->db(), QStringLiteral("SELECT msgdate FROM GidenMesaj ORDER BY msgdate DESC"));
    QStringList got;
    for (const auto &r : *rows)
        got << r.at(0).toString();
    QCOMPARE(got, (QStringList{"2026-01-02 09:00:00", "2026-01-01 00:00:00", "2025-12-31 23:59:59", "2025-02-10 08:00:00"}));
    auto inRange = Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM GidenMesaj WHERE msgdate BETWEEN ? AND ?"),
                               {QStringLiteral("2025-12-31 00:00:00"), QStringLiteral("2026-01-01 23:59:59")});
    QCOMPARE(inRange->toInt(), 2);
}

void TestDataFile::idsAreNeverReused()
{
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('B')")));
    // The deleted row holds the highest id, and the next insert must still get a larger one, so no
    // id is handed out again.
    const qint64 last = Sql::lastInsertId(m_db->db());
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("DELETE FROM Grup WHERE id = ?"), {last}));
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('C')")));
    QVERIFY(Sql::lastInsertId(m_db->db()) > last);
}

void TestDataFile::transactionEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("rowsKept");
    QTest::newRow("committed") << "commit" << 2;
    QTest::newRow("leftScopeWithoutCommit") << "scope" << 0;
    QTest::newRow("failedStatementThenScope") << "fail" << 0;
    QTest::newRow("rolledBack") << "rollback" << 0;
}

void TestDataFile::transactionEnds()
{
    QFETCH(QString, ending);
    QFETCH(int, rowsKept);
    QSqlDatabase db = m_db->db();
    {
        // Only an explicit commit keeps the rows: leaving the scope, a failed statement followed
        // by leaving the scope, and rollback all discard A and B.
        Sql::Transaction tx(db);
        QVERIFY(tx.begin());
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('A')")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('B')")));
        if (ending == u"commit")
            QVERIFY(tx.commit());
        else if (ending == u"rollback")
            tx.rollback();
        else if (ending == u"fail")
            QVERIFY(!Sql::exec(db, QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")));
    }
    // Starting a second Transaction proves the first one fully ended on every path, since begin
    // would otherwise fail or nest.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM Grup WHERE Grup IN ('A', 'B')"))->toInt(), rowsKept);
    // The connection is out of the transaction: a new one begins and its change stays.
    Sql::Transaction next(db);
    QVERIFY(next.begin());
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('C')")));
    QVERIFY(next.commit());
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM Grup WHERE Grup = 'C'"))->toInt(), 1);
}

void TestDataFile::twoConnectionsWriteAtOnce()
{
    // Textoria and Pellora each hold a connection; both write while the other does.
    const QString path = m_db->path();
    // Each call opens its own named connection on the same file, inside its worker thread; every
    // tenth row goes in a transaction that also updates pellorastatus, so both writers contend for
    // the write lock, and the first error ends the loop and is returned.
    auto writer = [path](const QString &name, int rows) -> QString {
        QString error;
        if (!Db::openConnection(name, path, &error))
            return error;
        QString result;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            for (int i = 0; i < rows && result.isEmpty(); ++i) {
                if (i % 10 == 0) {
                    Sql::Transaction tx(db);
                    if (!tx.begin(&error) || !Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (gsmno, msg) VALUES (?, ?)"),
                                                        {name, i}, &error)
                        || !Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = ?"), {name}, &error)
                        || !tx.commit(&error))
                        result = error;
                } else if (!Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (gsmno, msg) VALUES (?, ?)"), {name, i},
                                      &error)) {
                    result = error;
                }
            }
            // The QSqlDatabase handle is closed and goes out of scope before removeDatabase, so no
            // copy of the connection is still in use when it is removed.
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    };
    auto a = QtConcurrent::run(writer, QStringLiteral("writer-a"), 300);
    auto b = QtConcurrent::run(writer, QStringLiteral("writer-b"), 300);
    // Empty results mean neither writer got a busy or lock error; 600 is 300 rows from each.
    QCOMPARE(a.result(), QString());
    QCOMPARE(b.result(), QString());
    auto n = Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM int_msgbox"));
    QCOMPARE(n->toInt(), 600);
}

void TestDataFile::existingFileIsNotRebuilt()
{
    // The changed caption survives the reopen, and there are still ten rows, so opening an
    // existing file neither rebuilds nor refills it.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE CustomFields SET caption = 'Doğum Yeri' WHERE name = 'cf01'")));
    Db::removeDbConnection();
    QVERIFY(Db::OpenDatabase());
    auto caption = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT caption FROM CustomFields WHERE name = 'cf01'"));
    QCOMPARE(caption->toString(), QStringLiteral("Doğum Yeri"));
    auto rows = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM CustomFields"));
    QCOMPARE(rows->toInt(), 10);
}

void TestDataFile::missingTableFailsTheCaller()
{
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("DROP TABLE OtoMsg")));
    Db::removeDbConnection();
    // The open does not check every table; the missing one only shows up when a query uses it, and
    // the error names it.
    QVERIFY(Db::OpenDatabase()); // a damaged file still opens ...
    QString error;
    QVERIFY(!Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM OtoMsg"), {}, &error)); // ... the read fails
    QVERIFY(error.contains(QStringLiteral("OtoMsg")));
}

void TestDataFile::duplicateMembershipsGoOnOpen()
{
    // A file of an older version: no unique pair, a contact twice in a group.
    QSqlDatabase db = m_db->db();
    // The unique pair index is dropped so that duplicates can be written; the five inserts get ids
    // 1 to 5, with (7,1) at ids 1, 2 and 5.
    QVERIFY(Sql::exec(db, QStringLiteral("DROP INDEX KisiGrup_pair")));
    for (const auto &[kisi, grup] : {std::pair{7, 1}, {7, 1}, {7, 2}, {8, 1}, {7, 1}})
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (?, ?)"), {kisi, grup}));
    Db::removeDbConnection();
    // Opening removes the duplicate pairs, keeping the lowest id of each (1, 3 and 4), and
    // restores uniqueness.
    QVERIFY(Db::OpenDatabase());
    db = Db::DbConnection();
    auto ids = Sql::rows(db, QStringLiteral("SELECT id, kisiid, grupid FROM KisiGrup ORDER BY id"));
    QVERIFY(ids);
    QCOMPARE(ids->size(), 3);
    QCOMPARE(ids->at(0), (Sql::Row{1, 7, 1})); // the first row of the pair stays
    QCOMPARE(ids->at(1), (Sql::Row{3, 7, 2}));
    QCOMPARE(ids->at(2), (Sql::Row{4, 8, 1}));
    // From now on the pair cannot be written twice.
    QVERIFY(!Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) VALUES (7, 1)")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO KisiGrup (kisiid, grupid) VALUES (7, 1)")));
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup"))->toInt(), 3);
}

namespace {
// Counts groups through scalarIn on the path rather than on the Db connection; -1 marks a value
// that does not read as an int, so a failed read cannot pass for a count of 0.
int groupsNamed(const QString &path, const QString &name)
{
    bool ok = false;
    const int n = scalarIn(path, QStringLiteral("SELECT count(*) FROM Grup WHERE Grup = ?"), {name}).toInt(&ok);
    return ok ? n : -1;
}
} // namespace

// The file is made by the first open after the path was set (the program's start),
// never by Pellora, and never again once the program has opened it.
void TestDataFile::fileMadeOnlyAtTheStart()
{
    QTemporaryDir folder;
    // The path lies in a fresh temporary folder, so no file exists there yet.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("data.mdb"));
    Db::removeDbConnection();

    // With Creation::Never the open fails, names the native path in its error, and leaves no file
    // behind.
    Db::setDatabasePath(path, Db::Creation::Never);
    QString error;
    QVERIFY(!Db::OpenDatabase(&error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY(!QFileInfo::exists(path));

    // The default creation setting lets this first open make the file, filled with its ten custom
    // rows.
    Db::setDatabasePath(path);
    QVERIFY(Db::OpenDatabase());
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM CustomFields"))->toInt(), 10);
    Db::removeDbConnection();
    // Once the file has been made and then removed, neither OpenDatabase nor listConnection brings
    // it back.
    QVERIFY(QFile::remove(path));
    QVERIFY(!Db::OpenDatabase(&error));
    QVERIFY(!Db::listConnection().isValid());
    QVERIFY(!QFileInfo::exists(path));
    // Restores the fixture's path so that cleanup and later tests work on the right file.
    Db::setDatabasePath(m_db->path());
}

void TestDataFile::lostFileIsNeverMadeAgain_data()
{
    QTest::addColumn<QString>("change"); // what happens to data.mdb while the program runs
    QTest::addColumn<QString>("step");   // how a page's next step reaches the file
    // Three changes times four steps give twelve rows.
    for (const char *change : {"renamed", "deleted", "replaced"})
        for (const char *step : {"reopen", "stillOpen", "list", "status"})
            QTest::addRow("%s-%s", change, step) << QString::fromLatin1(change) << QString::fromLatin1(step);
}

// data.mdb moved away, deleted or replaced under the running program: every way a
// page reaches the file fails with the reason, nothing is written into a new file
// at the path nor into the moved one, and the user is told once.
void TestDataFile::lostFileIsNeverMadeAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, step);
    const QString path = m_db->path();
    const QString moved = path + QStringLiteral(".tasindi");
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('eski')")));
    QVERIFY(Db::listConnection().isOpen());
    // In the reopen row the next step must go through OpenDatabase; in stillOpen the connection
    // stays open, so the loss has to be caught on an open connection.
    if (step == u"reopen")
        Db::CloseDatabase(); // a page closed it after its change
    QStringList told;
    Db::setLostFileHandler([&told](const QString &reason) { told << reason; });

    if (change == u"deleted") {
        QVERIFY(QFile::remove(path));
    } else {
        QVERIFY(QFile::rename(path, moved));
        if (change == u"replaced") {
            // Another program's file put in its place (made elsewhere: nothing may
            // open it beside the moved file's journal).
            QTemporaryDir elsewhere;
            const QString made = QDir(elsewhere.path()).filePath(QStringLiteral("baska.mdb"));
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(made);
            QVERIFY(other.open());
            QVERIFY(Sql::exec(other, QStringLiteral("CREATE TABLE Grup (id INTEGER PRIMARY KEY, Grup TEXT)")));
            other.close();
            // The handle is reset before removeDatabase so that the connection is no longer in
            // use.
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
            QVERIFY(QFile::copy(made, path));
        }
    }
    // The replacement's bytes are kept, to prove later that nothing was written into it.
    const QByteArray placed = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Each step is a different route to the file: the list connection, a Pellora status write, or
    // OpenDatabase followed by a write on the main connection.
    const auto act = [&step](QString *error) {
        if (step == u"list") {
            QSqlDatabase db = Db::listConnection(error);
            return db.isOpen() && Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('yeni')"), {}, error);
        }
        if (step == u"status")
            return PelloraStatus::write(PelloraStatus::StopRequested, error);
        return Db::OpenDatabase(error)
               && Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('yeni')"), {}, error);
    };
    // Both attempts must fail and name the path, but the handler is called only once for the loss.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        QVERIFY(!act(&error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    }
    QCOMPARE(told.size(), 1);
    // A replaced file is reported with a different reason word from a missing one.
    QVERIFY2(told.first().contains(change == u"replaced" ? QStringLiteral("değiştirilmiş") : QStringLiteral("yok")),
             qPrintable(told.first()));

    if (change == u"replaced") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), placed);
        // No rollback journal may appear beside the replacement, which would show that a write had
        // been attempted.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
    if (change == u"deleted")
        return;
    // Put back where it was (beside its journal), the file holds nothing new, and
    // works again.
    if (change == u"replaced")
        QVERIFY(QFile::remove(path));
    // The moved file is back at its path: 'eski' is still there and 'yeni' is absent, so nothing
    // reached it while it was away, and the same step now succeeds.
    QVERIFY(QFile::rename(moved, path));
    QCOMPARE(groupsNamed(path, QStringLiteral("yeni")), 0);
    QCOMPARE(groupsNamed(path, QStringLiteral("eski")), 1);
    QString error;
    QVERIFY2(act(&error), qPrintable(error));
}

// A reading thread's own connection: it sees the file as it is, orders and
// folds as every connection does, and can make or change nothing.
void TestDataFile::sideConnectionOnlyReads()
{
    // Two of the three rows fold to the same form as 'Ismail': 'ismail' and 'İSMAİL'.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('ismail'), ('Zeki'), ('İSMAİL')")));
    const QString path = m_db->path();
    {
        // The side connection takes the path, a name and a shared SideStop; it is read-only, so
        // the insert fails with a readonly error and nothing is written.
        const Db::SideConnection side(path, QStringLiteral("test"), std::make_shared<Db::SideStop>());
        QVERIFY2(side.isOpen(), qPrintable(side.error()));
        const auto folded = Sql::scalar(side.db(), QStringLiteral("SELECT COUNT(*) FROM Grup WHERE tr_fold(Grup) = tr_fold(?)"),
                                        {QStringLiteral("Ismail")});
        QCOMPARE(folded.value_or(-1).toInt(), 2);
        QString error;
        QVERIFY(!Sql::exec(side.db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('yeni')"), {}, &error));
        QVERIFY2(error.contains(QStringLiteral("readonly")), qPrintable(error));
    }
    QCOMPARE(groupsNamed(path, QStringLiteral("yeni")), 0);

    // Stopped before it opened: it does not open.
    auto stop = std::make_shared<Db::SideStop>();
    // A stop raised before construction keeps the connection from opening at all.
    stop->stop();
    QVERIFY(!Db::SideConnection(path, QStringLiteral("test"), stop).isOpen());

    // A file that is not there is not made.
    const QString missing = QDir(m_db->folder()).filePath(QStringLiteral("yok.mdb"));
    {
        // A missing path gives a closed connection with an error, and no file is created there.
        const Db::SideConnection side(missing, QStringLiteral("test"), std::make_shared<Db::SideStop>());
        QVERIFY(!side.isOpen());
        QVERIFY(!side.error().isEmpty());
    }
    QVERIFY(!QFileInfo::exists(missing));
}

void TestDataFile::sideReadStopsWhileWaitingForALock()
{
    // Another connection holds the file; a side read waits for it, as long as
    // ten minutes here. A stop ends that wait, not the lock's end.
    QSqlDatabase db = m_db->db();
    // In exclusive locking mode the lock stays with this connection after the commit, so the side
    // read must wait for it.
    QVERIFY(Sql::exec(db, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
    QVERIFY(db.transaction());
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('kilit')")));
    QVERIFY(db.commit()); // the exclusive lock stays with this connection

    const QString path = m_db->path();
    auto stop = std::make_shared<Db::SideStop>();
    // opened is atomic because the main thread polls it; error and read are looked at only after
    // the reader has finished.
    std::atomic_bool opened = false;
    QString error;
    bool read = true;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        // The fourth argument is the lock wait in milliseconds: 10 × 60 × 1000 = 600000, ten
        // minutes.
        const Db::SideConnection side(path, QStringLiteral("test"), stop, 10 * 60 * 1000);
        opened = side.isOpen();
        read = Sql::scalar(side.db(), QStringLiteral("SELECT COUNT(*) FROM Grup"), {}, &error).has_value();
    }));
    // Whatever the outcome, the lock goes and the reader ends before the test does.
    const auto release = qScopeGuard([&] {
        // Going back to NORMAL mode releases the lock only at the next access, which the following
        // read provides; the guard also joins the reader on an early QVERIFY return.
        Sql::exec(db, QStringLiteral("PRAGMA locking_mode = NORMAL"));
        Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Grup")); // the next read lets the lock go
        reader->wait();
    });
    reader->start();
    // The open succeeds while the lock is held; the wait only begins at the read.
    QTRY_VERIFY(opened.load());
    QTest::qWait(300); // into the wait for the lock
    QVERIFY(reader->isRunning());
    reader->requestInterruption();
    stop->stop();
    // A hang guard: without the stop the read would wait ten minutes.
    QVERIFY(reader->wait(60000));
    // The read failed with an error rather than returning a count.
    QVERIFY(!read);
    QVERIFY(!error.isEmpty());
}

void TestDataFile::sideStopBeforeTheFirstStepHolds()
{
    // The stop comes once the connection is open and before its statement has
    // made a step: the statement still ends at its first steps, not after the
    // hundred million rows it would count (seconds), and so does the next.
    const Db::SideConnection side(m_db->path(), QStringLiteral("test"), std::make_shared<Db::SideStop>());
    QVERIFY2(side.isOpen(), qPrintable(side.error()));
    // A recursive count to one hundred million, long enough that only the stop can end it at once.
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                         "WHERE x < 100000000) SELECT count(*) FROM c");
    std::shared_ptr<Db::SideStop> stop = std::make_shared<Db::SideStop>();
    const Db::SideConnection stopped(m_db->path(), QStringLiteral("stopped"), stop);
    QVERIFY(stopped.isOpen());
    // The stop comes after the open and before any statement; both runs fail with an interrupt, so
    // the stop stays in force for later statements.
    stop->stop();
    for (int run = 0; run < 2; ++run) {
        QString error;
        QVERIFY(!Sql::scalar(stopped.db(), count, {}, &error).has_value());
        QVERIFY2(error.contains(QStringLiteral("interrupt")), qPrintable(error));
    }
    // Another connection's stop is its own.
    QCOMPARE(Sql::scalar(side.db(), QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                   "WHERE x < 100000) SELECT count(*) FROM c"))
                 .value_or(-1)
                 .toInt(),
             100000);
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_database.moc"
