/*
 * Tests the agenda reminder job (AgendaReminders) against a fresh ServiceJobRig per test. Each
 * test inserts Ajanda rows with status '0', sets the rig clock, runs the job one or more times,
 * then checks the simulated gateway's requests, the sent texts and the status column. In these
 * tests '1' marks an entry as sent and '0' as still waiting. The cases cover the due cutoff,
 * batching all due entries into one request, entries the request cannot carry, a row written while
 * the post is in flight, the shared gateway outcomes, and a file that turns read-only after the
 * post.
 */
#include "servicejobrig.h"

#include "service/agendareminders.h"
#include "service/servicejournal.h"

#include <QTest>
#include <QTimer>

#include <memory>

// AjandaStart: which entries are due, what one run sends and what it marks.
class TestAgendaReminders : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and builds a new rig, so no Ajanda rows, clock setting or
    // simulator switches carry over from one test to the next. A rig that is not ok fails the test
    // here.
    void init();
    void cleanup();

    void dueBeforeTheCutoff_data();
    void dueBeforeTheCutoff();
    void oneRequestForAllDueEntries();
    void entryTheRequestCannotCarryWaits_data();
    void entryTheRequestCannotCarryWaits();
    void entryDueDuringThePostWaits();
    void outcomes_data();
    void outcomes();
    void fileReadOnlyAfterThePost();

private:
    // Inserts one waiting entry whose msgdate is written by DateTimeText. Its QVERIFY only returns
    // from this helper, so the calling test goes on even after a failed insert.
    void add(const QDateTime &due, const QString &number, const QString &text);
    // Each call builds a new job object, so whatever a second run sees from the first comes
    // through the database or the rig.
    void run() { AgendaReminders(*m_rig->context, Db::DbConnection()).run(); }
    // Ordered by id, so the list follows insertion order and each expected list can be read entry
    // by entry.
    QStringList statuses() const;

    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestAgendaReminders::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
}

void TestAgendaReminders::cleanup()
{
    m_rig.reset();
}

void TestAgendaReminders::add(const QDateTime &due, const QString &number, const QString &text)
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, ?, ?, '0')"),
                      {DateTimeText(due), number, text}));
}

QStringList TestAgendaReminders::statuses() const
{
    QStringList out;
    for (const Sql::Row &r : m_rig->rows(QStringLiteral("SELECT status FROM Ajanda ORDER BY id")))
        out << r.value(0).toString();
    return out;
}

// The cutoff is exclusive and compares full date-times. At noon, 11:59:59 is sent while 12:00:00
// and 12:01:00 are not. 23:59:30 on 31 Dec 2026 is before 00:00:05 on 1 Jan 2027, and 23:00 on the
// day before is before 12:00, even though its hour is later.
void TestAgendaReminders::dueBeforeTheCutoff_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<bool>("sent");
    const QDateTime noon(QDate(2026, 3, 2), QTime(12, 0, 0));
    QTest::newRow("oneSecondBefore") << noon << noon.addSecs(-1) << true;
    QTest::newRow("atTheCutoff") << noon << noon << false;
    QTest::newRow("later") << noon << noon.addSecs(60) << false;
    QTest::newRow("acrossTheYear") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5))
                                   << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)) << true;
    QTest::newRow("dayBeforeLaterHour") << noon << QDateTime(QDate(2026, 3, 1), QTime(23, 0)) << true;
}

void TestAgendaReminders::dueBeforeTheCutoff()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, due);
    QFETCH(bool, sent);
    m_rig->clock.set(now);
    add(due, QStringLiteral("5321234567"), QStringLiteral("Toplantı"));
    run();
    QCOMPARE(m_rig->sentSms().size(), sent ? 1 : 0);
    // Only one entry was added, so the status list has a single element.
    QCOMPARE(statuses(), QStringList{sent ? "1" : "0"});
}

void TestAgendaReminders::oneRequestForAllDueEntries()
{
    const QDateTime past = m_rig->clock.now().addSecs(-600);
    // The expected text shows how a message is reshaped for the gateway. Turkish letters become
    // ASCII, "<" and ">" become brackets, "&" becomes "-" and the trailing CR LF is gone, so
    // "Çarşamba <toplantı> & yemek\r\n" is sent as "Carsamba [toplanti] - yemek".
    add(past, QStringLiteral("5321234567"), QStringLiteral("Çarşamba <toplantı> & yemek\r\n"));
    add(past, QStringLiteral("5339876543"), QStringLiteral("İkinci"));
    add(past, QStringLiteral("5321234567"), QStringLiteral("Üçüncü"));
    // The gateway answers "ID 4711", and that number is what the log row below stores as msgid.
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("ID 4711"), 200, 1});
    run();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Carsamba [toplanti] - yemek"},
                                               {"5339876543", "Ikinci"},
                                               {"5321234567", "Ucuncu"}}));
    // The whole batch makes one GidenMesaj row, typed Ajanda, with a fixed body rather than any
    // message's text.
    const auto log = m_rig->rows(QStringLiteral("SELECT msgid, msgtype, msgbody FROM GidenMesaj"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first(), Sql::Row({"4711", "Ajanda", "Ajandam Bölümüne Bakarak Giden Mesaji Görebilirsiniz"}));
    QCOMPARE(statuses(), QStringList({"1", "1", "1"}));
    // Nothing is due any more.
    run();
    // The request count stays at 1 because every entry is now marked '1'.
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
}

void TestAgendaReminders::entryTheRequestCannotCarryWaits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    // A 161-character text cannot be carried, while the 160-character entry added after it still
    // goes, so 160 is the largest accepted length.
    QTest::newRow("textOver160") << "5321234567" << QString(161, QLatin1Char('a'));
    QTest::newRow("numberWithBlanks") << "532 123 45 67" << "kısa";
    QTest::newRow("landline") << "2121234567" << "kısa";
}

void TestAgendaReminders::entryTheRequestCannotCarryWaits()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    const QDateTime past = m_rig->clock.now().addSecs(-600);
    add(past, QStringLiteral("5321234567"), QStringLiteral("bir"));
    // The entry that cannot be carried sits between two good ones, which shows the good ones are
    // still sent in order and only the middle one is held back.
    add(past, number, text);
    add(past, QStringLiteral("5339876543"), QString(160, QLatin1Char('b')));
    run();
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "bir"}, {"5339876543", QString(160, QLatin1Char('b'))}}));
    QCOMPARE(statuses(), QStringList({"1", "0", "1"}));
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    // It waits to be mended, said once.
    m_rig->clock.advanceSecs(30);
    run();
    // The count is still 1, so the second run made no gateway request at all: the only due entry
    // left is the one that cannot be carried.
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
    QCOMPARE(statuses(), QStringList({"1", "0", "1"}));
    QCOMPARE(m_rig->prompt.shown.size(), 1);
}

void TestAgendaReminders::entryDueDuringThePostWaits()
{
    add(m_rig->clock.now().addSecs(-60), QStringLiteral("5321234567"), QStringLiteral("bir"));
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
    // While the request waits, the agenda page writes a back-dated entry.
    QTimer::singleShot(100, [this] {
        // A second named connection to the same database file stands in for the agenda page
        // writing at the same moment.
        QVERIFY(Db::openConnection(QStringLiteral("page"), m_rig->db.path()));
        QVERIFY(Sql::exec(QSqlDatabase::database(QStringLiteral("page"), false),
                          QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, '5339876543', 'iki', '0')"),
                          {DateTimeText(m_rig->clock.now().addSecs(-3600))}));
    });
    run();
    // Frees the "page" connection name once run() is done. The lambda's QSqlDatabase handle has
    // already gone out of scope by then.
    QSqlDatabase::removeDatabase(QStringLiteral("page"));
    QCOMPARE(m_rig->sentSms().size(), 1);
    // The back-dated row is due but still '0', so the run marks only the entries it sent, not rows
    // that appeared during the post.
    QCOMPARE(statuses(), QStringList({"1", "0"}));
    m_rig->clock.advanceSecs(30);
    run();
    // The next run picks up the row left waiting, and both entries end as '1'.
    QCOMPARE(m_rig->sentSms().size(), 2);
    QCOMPARE(statuses(), QStringList({"1", "1"}));
}

void TestAgendaReminders::outcomes_data()
{
    // Takes its rows from the rig, and each row supplies the `recorded` flag fetched below.
    ServiceJobRig::gatewayOutcomes_data();
}

void TestAgendaReminders::outcomes()
{
    QFETCH(bool, recorded);
    add(m_rig->clock.now().addSecs(-60), QStringLiteral("5321234567"), QStringLiteral("bir"));
    add(m_rig->clock.now().addSecs(-60), QStringLiteral("5339876543"), QStringLiteral("iki"));
    m_rig->runAgainstGatewayOutcome(30, [this] { run(); });
    const QString entries = recorded ? QStringLiteral("1") : QStringLiteral("0");
    // Both entries go in the same batch, so they share one outcome: both are marked or neither is.
    QCOMPARE(statuses(), QStringList({entries, entries}));
}

void TestAgendaReminders::fileReadOnlyAfterThePost()
{
    add(m_rig->clock.now().addSecs(-60), QStringLiteral("5321234567"), QStringLiteral("bir"));
    m_rig->runWithFileReadOnlyAfterThePost([this] { run(); });
    // Needed because a failure inside the rig helper returns only from that helper, not from this
    // test.
    if (QTest::currentTestFailed())
        return;
    // Written with its package id: the entry is marked sent.
    QCOMPARE(statuses(), QStringList{"1"});

    // The next runs: the entry is not sent twice.
    m_rig->clock.advanceSecs(30);
    run();
    // A single send in total shows the entry written during the read-only spell is not posted
    // again.
    QCOMPARE(m_rig->sentSms().size(), 1);
    QCOMPARE(statuses(), QStringList{"1"});
}

QTEST_GUILESS_MAIN(TestAgendaReminders)
#include "tst_agendareminders.moc"
