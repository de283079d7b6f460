/*
 * Checks SharedAccount, which turns a per-account State into a line of text and back, keeps it in
 * a journal table keyed by kind and account, and builds a strip message from it. init opens a
 * database file in a temporary folder before each test function, and cleanup deletes the journal
 * rows and drops the connection after it. Round trips are checked both through the text form and
 * through the table. The other tests cover texts the parser must refuse, the newest save replacing
 * the older one, and the strip following the account named in the settings table.
 */
#include "core/db/sharedaccount.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QTemporaryDir>
#include <QTest>

// What Pellora keeps of another PC seen on an inbound account: written and read
// back whole, one row per account, and a row it cannot read taken for the safe
// side (seen).
class TestSharedAccount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statesRoundTrip_data();
    void statesRoundTrip();
    void unreadableTextsAreNone_data();
    void unreadableTextsAreNone();
    void keptPerAccountNewestWins();
    void unreadableRowCountsAsSeen();

private:
    // m_dir lives as long as the test object, so every function reopens the same file. The journal
    // rows deleted in cleanup are what keep one function's saves out of the next.
    QTemporaryDir m_dir;
};

void TestSharedAccount::init()
{
    QVERIFY(m_dir.isValid());
    // Any connection left from before is dropped ahead of setting the path, so OpenDatabase opens
    // the file in this folder.
    Db::removeDbConnection();
    Db::setDatabasePath(m_dir.filePath(QStringLiteral("data.mdb")));
    QVERIFY(Db::OpenDatabase());
}

void TestSharedAccount::cleanup()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM PelloraJournal")));
    Db::removeDbConnection();
    Db::setDatabasePath(QString());
}

void TestSharedAccount::statesRoundTrip_data()
{
    // Each row is one State: seen, active, first-seen day (null when unknown), readElsewhere,
    // quietChecks, baseline, leftOver and marksLost.
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QDate>("firstSeen");
    QTest::addColumn<qint64>("readElsewhere");
    QTest::addColumn<int>("quietChecks");
    QTest::addColumn<bool>("baseline");
    QTest::addColumn<qint64>("leftOver");
    QTest::addColumn<bool>("marksLost");
    // The rows cover an all-default state, a readElsewhere beyond 32 bits, a null day with seen
    // set, and each mix of baseline, a non-zero leftOver and marksLost.
    QTest::addRow("never") << false << false << QDate() << qint64(0) << 0 << false << qint64(0) << false;
    QTest::addRow("seenNow") << true << true << QDate(2026, 3, 6) << qint64(2) << 0 << false << qint64(0) << false;
    QTest::addRow("quietening") << true << true << QDate(2026, 3, 6) << qint64(5000000000) << 23 << false << qint64(0) << false;
    QTest::addRow("noLongerSeen") << true << false << QDate(1999, 12, 31) << qint64(1) << 24 << false << qint64(0) << false;
    QTest::addRow("seenDayUnknown") << true << true << QDate() << qint64(1) << 0 << false << qint64(0) << false;
    QTest::addRow("baselineWaits") << false << false << QDate() << qint64(0) << 0 << true << qint64(0) << false;
    QTest::addRow("seenBaselineWaits") << true << true << QDate(2026, 3, 6) << qint64(3) << 1 << true << qint64(0) << false;
    // A non-zero leftOver must be written and read back. A zero one must add nothing to the text,
    // since a text with left=0 is refused.
    QTest::addRow("leftUnstored") << true << true << QDate(2026, 3, 6) << qint64(1) << 3 << false << qint64(1) << false;
    QTest::addRow("leftHuge") << true << false << QDate(2026, 3, 6) << qint64(150000) << 24 << false << qint64(150000) << false;
    QTest::addRow("baselineAndLeft") << false << false << QDate() << qint64(0) << 0 << true << qint64(7) << false;
    QTest::addRow("baselineMarksLost") << false << false << QDate() << qint64(0) << 0 << true << qint64(0) << true;
    QTest::addRow("seenBaselineMarksLostLeft") << true << true << QDate(2026, 3, 6) << qint64(4) << 2 << true << qint64(3) << true;
}

void TestSharedAccount::statesRoundTrip()
{
    QFETCH(bool, seen);
    QFETCH(bool, active);
    QFETCH(QDate, firstSeen);
    QFETCH(qint64, readElsewhere);
    QFETCH(int, quietChecks);
    QFETCH(bool, baseline);
    QFETCH(qint64, leftOver);
    QFETCH(bool, marksLost);
    // The State is built in aggregate order, so its fields must stay in the order of the data
    // columns.
    const SharedAccount::State s{seen, active, firstSeen, readElsewhere, quietChecks, baseline, leftOver, marksLost};
    // The text round trip and the stored round trip must each give back an equal State, the null
    // date included.
    QCOMPARE(SharedAccount::fromText(SharedAccount::stateText(s)), std::optional<SharedAccount::State>(s));
    QVERIFY(SharedAccount::save(Db::DbConnection(), QStringLiteral("gelen"), s));
    QCOMPARE(SharedAccount::load(Db::DbConnection(), QStringLiteral("gelen")), std::optional<SharedAccount::State>(s));
    // Said on the strip exactly when it was seen, naming the account.
    const QString strip = SharedAccount::stripText(QStringLiteral("gelen"), s);
    QCOMPARE(strip.isEmpty(), !seen);
    QCOMPARE(strip.contains(QStringLiteral("\"gelen\"")), seen);
}

void TestSharedAccount::unreadableTextsAreNone_data()
{
    // A readable text has five space-separated fields: two state words, a day or "-", and two
    // non-negative counts. Optional words may follow: baseline comes before marks-lost and left=N,
    // marks-lost needs baseline, N must be above zero, and each word appears at most once.
    QTest::addColumn<QString>("text");
    QTest::addRow("empty") << QString();
    QTest::addRow("shortField") << QStringLiteral("seen active 2026-03-06 2");
    QTest::addRow("unknownWord") << QStringLiteral("maybe active 2026-03-06 2 0");
    QTest::addRow("badDay") << QStringLiteral("seen active 2026-13-06 2 0");
    QTest::addRow("negativeCount") << QStringLiteral("seen active 2026-03-06 -2 0");
    // An active state that is not seen is refused, so active implies seen.
    QTest::addRow("activeUnseen") << QStringLiteral("unseen active - 0 0");
    QTest::addRow("extraField") << QStringLiteral("seen active 2026-03-06 2 0 1");
    QTest::addRow("twoExtraFields") << QStringLiteral("seen active 2026-03-06 2 0 baseline baseline");
    QTest::addRow("leftZero") << QStringLiteral("seen active 2026-03-06 2 0 left=0");
    QTest::addRow("leftNegative") << QStringLiteral("seen active 2026-03-06 2 0 left=-3");
    QTest::addRow("leftNotANumber") << QStringLiteral("seen active 2026-03-06 2 0 left=x");
    QTest::addRow("leftBeforeBaseline") << QStringLiteral("seen active 2026-03-06 2 0 left=2 baseline");
    QTest::addRow("leftTwice") << QStringLiteral("seen active 2026-03-06 2 0 left=2 left=2");
    QTest::addRow("marksLostWithoutBaseline") << QStringLiteral("seen active 2026-03-06 2 0 marks-lost");
    QTest::addRow("marksLostBeforeBaseline") << QStringLiteral("seen active 2026-03-06 2 0 marks-lost baseline");
}

void TestSharedAccount::unreadableTextsAreNone()
{
    QFETCH(QString, text);
    QVERIFY(!SharedAccount::fromText(text));
}

void TestSharedAccount::keptPerAccountNewestWins()
{
    const QSqlDatabase db = Db::DbConnection();
    // Only seen, active and readElsewhere are set on a default State, and the second save differs
    // only in readElsewhere.
    SharedAccount::State first;
    first.seen = first.active = true;
    first.readElsewhere = 1;
    SharedAccount::State later = first;
    later.readElsewhere = 9;
    QVERIFY(SharedAccount::save(db, QStringLiteral("gelen"), first));
    QVERIFY(SharedAccount::save(db, QStringLiteral("gelen"), later));
    // A second save for the same account replaces the row rather than adding one, and load returns
    // the later state.
    QCOMPARE(SharedAccount::load(db, QStringLiteral("gelen")), std::optional<SharedAccount::State>(later));
    // One row for the account; another account has none of it.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ?"), {SharedAccount::Kind})->toInt(), 1);
    // An account with no row loads as a default State, not as an empty optional.
    QCOMPARE(SharedAccount::load(db, QStringLiteral("baska")), std::optional<SharedAccount::State>(SharedAccount::State{}));
    // The strip follows the account in the settings.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM int_Settings")));
    // The settings table is left with one row whose UserName, its second column, is the account.
    // stripTextNow reads that account and builds its strip from the stored state.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_Settings VALUES ('1', 'gelen', '', '1', '')")));
    QCOMPARE(SharedAccount::stripTextNow(db), SharedAccount::stripText(QStringLiteral("gelen"), later));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE int_Settings SET UserName = 'baska'")));
    // With the settings naming an account that has no row, the default unseen state gives an empty
    // strip.
    QCOMPARE(SharedAccount::stripTextNow(db), QString());
}

void TestSharedAccount::unreadableRowCountsAsSeen()
{
    const QSqlDatabase db = Db::DbConnection();
    // Stores a row whose state text the parser cannot read.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, 'gelen', "
                                         "'2026-03-06', 'bozuk', '2026-03-06 10:00:00')"),
                      {SharedAccount::Kind}));
    // load still returns a state for this row and sets seen, while fromText gives none for text it
    // cannot read.
    const auto state = SharedAccount::load(db, QStringLiteral("gelen"));
    QVERIFY(state);
    QVERIFY(state->seen);
}

QTEST_GUILESS_MAIN(TestSharedAccount)
#include "tst_sharedaccount.moc"
