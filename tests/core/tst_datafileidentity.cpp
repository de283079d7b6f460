#include "core/db/database.h"
#include "core/db/datafileidentity.h"
#include "core/db/schema.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QSqlRecord>
#include <QTest>

#include <memory>

// What a data file is travels with it: an identity made once with the file (or
// given to a file of an earlier version when first opened), and a counter that
// only rises; a record beside the file knows by them whether the file in place is
// its own, an older copy of it, or another file.
class TestDataFileIdentity : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void relationToARecord_data();
    void relationToARecord();
    void aNewFileIsMadeWithAnIdentityOfItsOwn();
    void theCounterOnlyRises();
    void everyEarlierVersionIsUpgradedInPlace_data();
    void everyEarlierVersionIsUpgradedInPlace();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestDataFileIdentity::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
}

void TestDataFileIdentity::cleanup()
{
    m_db.reset();
}

using Id = DataFileIdentity::Id;
using Relation = DataFileIdentity::Relation;
Q_DECLARE_METATYPE(DataFileIdentity::Relation)

void TestDataFileIdentity::relationToARecord_data()
{
    QTest::addColumn<int>("fileCounter");
    QTest::addColumn<QString>("fileStep");
    QTest::addColumn<QString>("recordIdent"); // "A": the file's
    QTest::addColumn<int>("recordCounter");
    QTest::addColumn<QString>("recordStep");
    QTest::addColumn<int>("beforeCounter"); // -1: no rise on its way
    QTest::addColumn<QString>("beforeStep");
    QTest::addColumn<Relation>("expected");

    QTest::newRow("as-left") << 7 << "s7" << "A" << 7 << "s7" << -1 << "" << Relation::Same;
    QTest::newRow("rise-written") << 8 << "s8" << "A" << 8 << "s8" << 7 << "s7" << Relation::Same;
    QTest::newRow("rise-not-written") << 7 << "s7" << "A" << 8 << "s8" << 7 << "s7" << Relation::Same;
    QTest::newRow("older-copy") << 3 << "s3" << "A" << 7 << "s7" << -1 << "" << Relation::Older;
    QTest::newRow("older-copy-rise-on-its-way") << 6 << "s6" << "A" << 8 << "s8" << 7 << "s7" << Relation::Older;
    // A copy of this file that went on elsewhere: level or further, under steps of its own.
    QTest::newRow("copy-went-on-level") << 7 << "x7" << "A" << 7 << "s7" << -1 << "" << Relation::Other;
    QTest::newRow("copy-went-further") << 154 << "x154" << "A" << 75 << "s75" << -1 << "" << Relation::Other;
    QTest::newRow("other-pc-counted-further") << 154 << "s154" << "B" << 75 << "s75" << -1 << "" << Relation::Other;
    QTest::newRow("other-pc-counted-less") << 3 << "s3" << "B" << 75 << "s75" << -1 << "" << Relation::Other;
    QTest::newRow("record-before-identities") << 7 << "s7" << "" << 0 << "" << -1 << "" << Relation::Unnamed;
}

void TestDataFileIdentity::relationToARecord()
{
    QFETCH(int, fileCounter);
    QFETCH(QString, fileStep);
    QFETCH(QString, recordIdent);
    QFETCH(int, recordCounter);
    QFETCH(QString, recordStep);
    QFETCH(int, beforeCounter);
    QFETCH(QString, beforeStep);
    QFETCH(Relation, expected);
    const Id file{QStringLiteral("A"), fileCounter, fileStep, DataFileIdentity::MadeWithFile};
    const Id record{recordIdent, recordCounter, recordStep, {}};
    const Id before = beforeCounter < 0 ? Id{} : Id{recordIdent, beforeCounter, beforeStep, {}};
    QCOMPARE(DataFileIdentity::relation(file, record, before), expected);
}

void TestDataFileIdentity::aNewFileIsMadeWithAnIdentityOfItsOwn()
{
    const auto first = DataFileIdentity::read(m_db->db());
    QVERIFY(first && !first->isNull());
    QCOMPARE(first->made, DataFileIdentity::MadeWithFile);
    QCOMPARE(first->counter, 0);
    // Opened again, it is the same; another new file has another.
    Db::removeDbConnection();
    QVERIFY(Db::OpenDatabase());
    const auto again = DataFileIdentity::ensure(Db::DbConnection());
    QVERIFY(again && again->sameState(*first));
    m_db.reset();
    m_db = std::make_unique<TestDatabase>();
    const auto other = DataFileIdentity::read(m_db->db());
    QVERIFY(other && !other->isNull());
    QVERIFY(other->ident != first->ident);
}

void TestDataFileIdentity::theCounterOnlyRises()
{
    QSqlDatabase db = m_db->db();
    const auto start = DataFileIdentity::read(db);
    QVERIFY(start);
    const QString step = DataFileIdentity::newMark();
    QVERIFY(DataFileIdentity::raise(db, step));
    const auto after = DataFileIdentity::read(db);
    QVERIFY(after);
    QCOMPARE(after->ident, start->ident);
    QCOMPARE(after->counter, start->counter + 1);
    QCOMPARE(after->step, step);
    // Rolled back with the caller's transaction: nothing rose.
    {
        Sql::Transaction tx(db);
        QVERIFY(tx.begin());
        QVERIFY(DataFileIdentity::raise(db, DataFileIdentity::newMark()));
    }
    QVERIFY(DataFileIdentity::read(db)->sameState(*after));
}

void TestDataFileIdentity::everyEarlierVersionIsUpgradedInPlace_data()
{
    // The tables each earlier version lacked (beside the identity and the send's mark).
    QTest::addColumn<QStringList>("lacking");
    QTest::newRow("first-version") << QStringList{"PelloraJournal", "InboundKnown", "SendTrace", "PelloraSend",
                                                  "SendToken", "ImportRun"};
    QTest::newRow("with-pellora-records") << QStringList{"InboundKnown", "SendTrace", "PelloraSend", "SendToken",
                                                         "ImportRun"};
    QTest::newRow("traces-without-tokens") << QStringList{"SendToken", "ImportRun"};
    QTest::newRow("last-before-identities") << QStringList{};
}

void TestDataFileIdentity::everyEarlierVersionIsUpgradedInPlace()
{
    QFETCH(QStringList, lacking);
    QSqlDatabase db = m_db->db();
    // The file as that version made it, with a log row of its own.
    for (const QString &table : lacking + QStringList{QStringLiteral("DataFile")})
        QVERIFY(Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(Sql::quoteIdentifier(table))));
    QVERIFY(Sql::exec(db, QStringLiteral("DROP INDEX GidenMesaj_sendid"))); // nor the index on it
    QVERIFY(Sql::exec(db, QStringLiteral("ALTER TABLE GidenMesaj DROP COLUMN sendid")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES "
                                         "('100101', 'Ajanda', 'eski', '2026-01-02 10:00:00')")));
    Db::removeDbConnection();
    QVERIFY(Db::OpenDatabase());
    db = Db::DbConnection();

    // The log's columns keep their places; the send's mark comes last.
    const QSqlRecord rec = db.record(QStringLiteral("GidenMesaj"));
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    QCOMPARE(columns, (QStringList{"id", "msgid", "msgtype", "msgbody", "msgdate", "sendid"}));
    QCOMPARE(singleRowTexts(db, QStringLiteral("SELECT id, msgid, msgtype, msgbody, msgdate, sendid FROM GidenMesaj")),
             (QStringList{"1", "100101", "Ajanda", "eski", "2026-01-02 10:00:00", ""}));
    // As this version would make it: the table's statement is its own.
    const QString sql = Sql::scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'GidenMesaj'"))->toString();
    const auto table = std::find_if(Schema::tables().cbegin(), Schema::tables().cend(),
                                    [](const Schema::Table &t) { return t.name == u"GidenMesaj"; });
    QCOMPARE(sql.simplified().remove(QLatin1Char(' ')), Schema::acceptedStatements(*table).first().simplified().remove(QLatin1Char(' ')));

    // Given an identity once, made later.
    const auto identity = DataFileIdentity::read(db);
    QVERIFY(identity && !identity->isNull());
    QCOMPARE(identity->made, DataFileIdentity::MadeLater);
    Db::removeDbConnection();
    QVERIFY(Db::OpenDatabase());
    QVERIFY(DataFileIdentity::read(Db::DbConnection())->sameState(*identity));

    // A send on it carries its mark in its log row.
    const auto send = SendTrace(Db::DbConnection(), SendTrace::ServiceTable)
                          .begin(QStringLiteral("Ajanda"), QStringLiteral("yeni"), 1, QDateTime::currentDateTime(), true);
    QVERIFY(send);
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT sendid FROM GidenMesaj WHERE id = ?"), {send->logId})
                 ->toString(),
             send->token);
}

QTEST_GUILESS_MAIN(TestDataFileIdentity)
#include "tst_datafileidentity.moc"
