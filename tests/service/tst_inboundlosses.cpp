#include "pelloraprocessfixture.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/secretstore.h"
#include "core/text/sharedprocs.h"
#include "service/inboundknown.h"
#include "service/inboundpoll.h"
#include "service/servicefiles.h"
#include "provider-sim/providersimulator.h"
#include "provider-sim/siminbound.h"
#include "support/inboundlist.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QXmlStreamWriter>

#include <sys/stat.h>

namespace {
const QString Account = QStringLiteral("gelen");
const QString Format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
// A hang guard, not a time budget: a loaded machine may stall a started pellora
// for a minute; what is asked is that every message arrives, however late.
// A bound on each wait for a sign, never a time any case should take: generous, so
// that a machine loaded at twice its cores (a 60,000-message poll stored twice
// over takes a minute unloaded) still passes.
constexpr int Patience = 600000;

// A reply the simulator gives the next inbound request: "DROP" withholds it.
using Script = QStringList;
const QString Drop = QStringLiteral("DROP");
// What a new account's first request, its read list, gets when it has read nothing.
const QString NothingRead = QStringLiteral("ok 08");
} // namespace

// The real program against the simulated service, its clock set by
// PELLORA_TEST_START: every message the service read out is stored once per
// arrival and answered once, whatever became of the poll that read it.
class TestInboundLosses : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }

    void lostPollThenAGap_data();
    void lostPollThenAGap();
    void farDatedMessageMovesNothing();
    void twinsAreEachAMessage_data();
    void twinsAreEachAMessage();
    void rowsOfTheVersionBeforeCountAsStored_data();
    void rowsOfTheVersionBeforeCountAsStored();
    void lostPollWhateverTheDates_data();
    void lostPollWhateverTheDates();
    void firstPollLostOverWhatWasReadBefore();
    void idsUsedAgainAreNewMessages_data();
    void idsUsedAgainAreNewMessages();
    void lostPollsWhateverTheRendering_data();
    void lostPollsWhateverTheRendering();
    void datedRecordsOfTheLastVersionAreFolded_data();
    void datedRecordsOfTheLastVersionAreFolded();
    void deletedInboxRowNeverComesBack();
    void bigPollEndedBetweenBatches_data();
    void bigPollEndedBetweenBatches();
    void readListNeverComes_data();
    void readListNeverComes();
    void restoreThenALostPoll_data();
    void restoreThenALostPoll();
    void aReplyWaitingInTheBackupGoesOnce_data();
    void aReplyWaitingInTheBackupGoesOnce();
    void anotherFileThenALostPoll_data();
    void anotherFileThenALostPoll();
    void upgradeOverALostPollKeepsDeletedRowsGone();
    void freshDemoShowsItsTwoMessages();

private:
    QStringList inbox()
    {
        QStringList out;
        const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT gsmno, msg FROM int_msgbox ORDER BY gsmno, id"));
        for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
            out << r.value(0).toString() + QLatin1Char('|') + r.value(1).toString();
        return out;
    }
    // The numbers the replies went to, sorted.
    static QStringList answered(const ProviderSimulator &sim)
    {
        QStringList out;
        for (const auto &e : sim.log()) {
            if (e.service == QLatin1String("gateway") && e.parsed.contains(QStringLiteral("messages"))) {
                for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray())
                    out << m.toObject().value(QStringLiteral("number")).toString();
            }
        }
        out.sort();
        return out;
    }
    static void script(ProviderSimulator &sim, const Script &replies)
    {
        for (const QString &r : replies)
            sim.addSwitch({QStringLiteral("inbound"), -1, r == Drop ? QStringLiteral("drop") : QStringLiteral("reply"),
                           r == Drop ? QString() : r, 200, 1});
    }
    static int switchesLeft(const ProviderSimulator &sim) { return int(sim.switchesLeft()); }
    // An hour later the service starts and its first poll is lost over one new
    // message from 905324444444 (answered once it is read back).
    // With replies off, until it is stored.
    void lostPollOver(QProcess &service, ProviderSimulator &sim, const QDateTime &later, const QString &text,
                      bool replies = true)
    {
        sim.setNow(later);
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
        sim.queueInbound(Account, QStringLiteral("905324444444"), text);
        QVERIFY(startFast(service, sim, later.toString(Qt::ISODate)));
        QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
        if (replies)
            QTRY_VERIFY_WITH_TIMEOUT(answered(sim).contains(QStringLiteral("5324444444")), Patience);
        else
            QTRY_VERIFY_WITH_TIMEOUT(inbox().contains(QStringLiteral("905324444444|") + text), Patience);
        QVERIFY(waitForPolls(sim, 3));
    }
    // The attached file `schema` put in place of data.mdb (what Pellora's records
    // and the identity of the file are in), then detached.
    static void putInPlace(const QString &schema)
    {
        const QSqlDatabase db = Db::DbConnection();
        for (const char *table : {"int_msgbox", "int_return", "GidenMesaj", "PelloraJournal", "InboundKnown", "DataFile",
                                  "PelloraSend", "SendToken"}) {
            QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM main.%1").arg(QLatin1String(table))));
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM %2.%1")
                                      .arg(QLatin1String(table), schema)));
        }
        QVERIFY(Sql::exec(db, QStringLiteral("DETACH DATABASE %1").arg(schema)));
    }
    void stop(QProcess &service)
    {
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(finished.wait(Patience));
    }
    // Until `rows` are stored and as many replies went out, and a few polls later still so.
    // (`answers`: as many replies; -1 for one a row.)
    void settlesAt(const ProviderSimulator &sim, int rows, int answers = -1)
    {
        if (answers < 0)
            answers = rows;
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), rows, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(answered(sim).size(), answers, Patience);
        QVERIFY(waitForPolls(sim, 3));
        QCOMPARE(count(QStringLiteral("int_msgbox")), rows);
        QCOMPARE(answered(sim).size(), answers);
    }
    // A record beside data.mdb lost one way: deleted, a folder, a pipe or a file
    // that cannot be read in its place (left by another user, a disk error).
    void lose(const QString &file, const QString &how)
    {
        if (how == QLatin1String("kept"))
            return;
        if (QFileInfo(file).isDir())
            QVERIFY(QDir(file).removeRecursively());
        else
            QFile::remove(file);
        if (how == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(file));
        else if (how == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (how == QLatin1String("unreadable"))
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), file));
        else
            QCOMPARE(how, QStringLiteral("deleted"));
    }
};

void TestInboundLosses::lostPollThenAGap_data()
{
    QTest::addColumn<int>("gapHours");
    QTest::addColumn<bool>("readListDown"); // "REC READ" fails while "REC UNREAD" works, before the gap
    QTest::addColumn<bool>("killedMidPoll"); // switched off with a poll written, not yet read by the service
    QTest::addRow("1h") << 1 << false << false;
    QTest::addRow("23h") << 23 << false << false;
    QTest::addRow("25h") << 25 << false << false;
    QTest::addRow("weekend64h") << 64 << false << false;
    QTest::addRow("readListDownThenADay") << 24 << true << false;
    QTest::addRow("readListDownThenWeekend") << 64 << true << false;
    QTest::addRow("25hKilledMidPoll") << 25 << false << true;
    QTest::addRow("weekend64hKilledMidPoll") << 64 << false << true;
}

// Friday 16:50 a arrives and is stored; at 16:59 b and c arrive and the reply of
// the poll that read them is lost; the PC is off for the gap; then d arrives and
// the program starts again.
void TestInboundLosses::lostPollThenAGap()
{
    QFETCH(int, gapHours);
    QFETCH(bool, readListDown);
    QFETCH(bool, killedMidPoll);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime friday(QDate(2026, 3, 6), QTime(16, 50));
    sim.setNow(friday);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("a"));
    QProcess first;
    QVERIFY(startFast(first, sim, friday.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 1, Patience);

    sim.setNow(friday.addSecs(9 * 60));
    if (readListDown) {
        // The read list fails from now on; the unread list works after the one lost.
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, QStringLiteral("drop"), {}, 200, 0});
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    } else {
        sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("drop"), {}, 200, 0}); // the service is gone
    }
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("b"));
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("c"));
    QVERIFY(waitForPolls(sim, 3));
    int expected = 4;
    if (readListDown) {
        sim.setNow(friday.addSecs(15 * 60));
        sim.queueInbound(Account, QStringLiteral("905325555555"), QStringLiteral("e"));
        QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 2, Patience);
        // And answered before the PC goes off: a kill on its answer's way would leave
        // it of unknown outcome, never posted again.
        QTRY_VERIFY_WITH_TIMEOUT(answered(sim).contains(QStringLiteral("5325555555")), Patience);
        expected = 5;
    }
    QCOMPARE(count(QStringLiteral("int_msgbox")), readListDown ? 2 : 1);
    if (killedMidPoll) {
        // The test thread, where the simulator reads, busy while the next poll leaves:
        // the program dies with that poll written and not yet read.
        QThread::msleep(1500);
    }
    QVERIFY(killAndSettle(first, sim)); // the PC is switched off

    sim.clearSwitches();
    const QDateTime monday = friday.addSecs(9 * 60 + qint64(gapHours) * 3600);
    sim.setNow(monday);
    sim.queueInbound(Account, QStringLiteral("905324444444"), QStringLiteral("d"));
    QProcess second;
    QVERIFY(startFast(second, sim, monday.toString(Qt::ISODate)));
    settlesAt(sim, expected);
    QStringList want{"905321111111|a", "905322222222|b", "905323333333|c", "905324444444|d"};
    if (readListDown)
        want << "905325555555|e";
    QCOMPARE(inbox(), want);
    QStringList numbers{"5321111111", "5322222222", "5323333333", "5324444444"};
    if (readListDown)
        numbers << "5325555555";
    QCOMPARE(answered(sim), numbers);
    qInfo().noquote() << QStringLiteral("gap %1 h%2: %3 stored, %4 answered of %5")
                             .arg(gapHours)
                             .arg(readListDown ? QStringLiteral(" (read list down first)") : QString())
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size())
                             .arg(expected);
    stop(second);
}

// A message dated 01.01.2099 (a phone with a wrong clock), then a poll whose
// reply is lost with two real messages: both are read back.
void TestInboundLosses::farDatedMessageMovesNothing()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(QDateTime(QDate(2099, 1, 1), QTime(10, 0)));
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("gelecekten"));
    sim.setNow(now);
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 1, Patience);

    sim.setNow(now.addSecs(60));
    sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("bir"));
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("iki"));
    settlesAt(sim, 3);
    QCOMPARE(inbox(), QStringList({"905321111111|gelecekten", "905322222222|bir", "905323333333|iki"}));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5323333333"}));
    qInfo().noquote() << QStringLiteral("2099 then a lost poll: %1 stored, %2 answered of 3")
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size());
    stop(service);
}

void TestInboundLosses::twinsAreEachAMessage_data()
{
    QTest::addColumn<Script>("replies"); // what the next inbound requests get, in order
    QTest::addColumn<int>("messages");
    const QString at = QDateTime(QDate(2026, 3, 6), QTime(10, 0)).toString(Format);
    const QString no = QStringLiteral("905321234567");
    const Listed evet{{}, no, QStringLiteral("EVET"), at};
    const Listed undated{{}, no, QStringLiteral("EVET"), {}};
    const Listed one{QStringLiteral("71"), no, QStringLiteral("EVET"), at};
    const Listed two{QStringLiteral("72"), no, QStringLiteral("EVET"), at};
    QTest::addRow("oneList") << Script{listOf({evet, evet})} << 2;
    QTest::addRow("oneListWithIds") << Script{listOf({one, two})} << 2;
    QTest::addRow("oneIdListedTwice") << Script{listOf({one, one})} << 1;
    QTest::addRow("twoPolls") << Script{listOf({evet}), listOf({evet})} << 2;
    QTest::addRow("twoPollsWithIds") << Script{listOf({one}), listOf({two})} << 2;
    QTest::addRow("acrossRecovery") << Script{listOf({evet}), Drop, listOf({evet, evet})} << 2;
    QTest::addRow("acrossRecoveryWithIds") << Script{listOf({one}), Drop, listOf({one, two})} << 2;
    QTest::addRow("undatedAcrossRecovery") << Script{listOf({undated}), Drop, listOf({undated, undated})} << 2;
    QTest::addRow("twinsBothLost") << Script{Drop, listOf({evet, evet})} << 2;
}

// "EVET" twice from one number in the same second: two answers to a keyword.
void TestInboundLosses::twinsAreEachAMessage()
{
    QFETCH(Script, replies);
    QFETCH(int, messages);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0, 5));
    sim.setNow(now);
    script(sim, Script{NothingRead} + replies);
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    settlesAt(sim, messages);
    QCOMPARE(inbox(), QStringList(messages, QStringLiteral("905321234567|EVET")));
    QCOMPARE(answered(sim), QStringList(messages, QStringLiteral("5321234567")));
    qInfo().noquote() << QStringLiteral("%1: %2 stored, %3 answered of %4")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size())
                             .arg(messages);
    stop(service);
}

void TestInboundLosses::rowsOfTheVersionBeforeCountAsStored_data()
{
    // The new messages the lost poll read besides the two old ones.
    QTest::addColumn<QStringList>("fresh"); // sender|text
    QTest::addRow("anotherSender") << QStringList{QStringLiteral("905329999999|HAYIR")};
    // A third "EVET" from the same sender: the two old rows count for two messages, not for every one.
    QTest::addRow("thirdFromTheSameSender") << QStringList{QStringLiteral("905321234567|EVET")};
    QTest::addRow("both") << QStringList{QStringLiteral("905321234567|EVET"), QStringLiteral("905329999999|HAYIR")};
}

// Messages the version before stored (rows only, no journal, no ids), then a lost
// poll whose read list holds them and new messages: only the new ones are stored
// and answered, one from the same sender with the same words included.
void TestInboundLosses::rowsOfTheVersionBeforeCountAsStored()
{
    QFETCH(QStringList, fresh);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    const QSqlDatabase db = Db::DbConnection();
    for (const int minutesAgo : {5, 3})
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, '905321234567', 'EVET')"),
                          {DateTimeText(now.addSecs(-60 * minutesAgo + 4))}));
    const QString no = QStringLiteral("905321234567");
    QList<Listed> read{{{}, no, QStringLiteral("EVET"), now.addSecs(-300).toString(Format)},
                       {{}, no, QStringLiteral("EVET"), now.addSecs(-180).toString(Format)}};
    QStringList rows{"905321234567|EVET", "905321234567|EVET"};
    QStringList replies;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const QString sender = fresh.at(i).section(QLatin1Char('|'), 0, 0);
        read << Listed{{}, sender, fresh.at(i).section(QLatin1Char('|'), 1), now.addSecs(-60 + i).toString(Format)};
        rows << fresh.at(i);
        replies << sender.right(10);
    }
    rows.sort();
    replies.sort();
    script(sim, {Drop, listOf(read)});
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(answered(sim).size(), replies.size(), Patience);
    QVERIFY(waitForPolls(sim, 3));
    QCOMPARE(inbox(), rows);
    QCOMPARE(answered(sim), replies);
    qInfo().noquote() << QStringLiteral("rows of the version before (%1): %2 rows, %3 answered (2 old, %4 new)")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size())
                             .arg(fresh.size());
    stop(service);
}

void TestInboundLosses::lostPollWhateverTheDates_data()
{
    QTest::addColumn<QStringList>("dates"); // of the messages the lost poll read, as the service wrote them
    QTest::addColumn<int>("pcAheadHours");  // the PC's clock less the service's
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    const QString threeDaysBack = now.addDays(-3).toString(Format); // an SMS delivered late keeps its sender's time
    QTest::addRow("dated2099") << QStringList{QStringLiteral("01.01.2099 00:00:00"), threeDaysBack, now.toString(Format)} << 0;
    QTest::addRow("dated1990") << QStringList{QStringLiteral("01.01.1990 00:00:00"), threeDaysBack, now.toString(Format)} << 0;
    QTest::addRow("undatedClock25hAhead") << QStringList{QString(), QString(), QString(), QString()} << 25;
    QTest::addRow("mixedClock25hBehind") << QStringList{QString(), threeDaysBack, QStringLiteral("01.01.2099 00:00:00")} << -25;
}

// A poll whose reply is lost read messages the service dated anywhere at all (or not
// at all), with the PC's clock a day off: the read list's messages this PC does not
// know are stored, each once, and answered.
void TestInboundLosses::lostPollWhateverTheDates()
{
    QFETCH(QStringList, dates);
    QFETCH(int, pcAheadHours);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    const Listed first{{}, QStringLiteral("905320000000"), QStringLiteral("ilk"), now.addSecs(-60).toString(Format)};
    QList<Listed> lost;
    QStringList want{"905320000000|ilk"}, numbers{"5320000000"};
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const QString number = QStringLiteral("90532111111%1").arg(i);
        lost << Listed{{}, number, QStringLiteral("mesaj %1").arg(i), dates.at(i)};
        want << number + QStringLiteral("|mesaj %1").arg(i);
        numbers << number.right(10);
    }
    // Its first poll whole, the next one lost; the read list then holds them all.
    script(sim, {NothingRead, listOf({first}), Drop, listOf(QList<Listed>{first} + lost)});
    QProcess service;
    QVERIFY(startFast(service, sim, now.addSecs(pcAheadHours * 3600).toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    settlesAt(sim, int(want.size()));
    want.sort();
    numbers.sort();
    QCOMPARE(inbox(), want);
    QCOMPARE(answered(sim), numbers);
    qInfo().noquote() << QStringLiteral("%1: %2 stored, %3 answered of %4")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size())
                             .arg(want.size());
    stop(service);
}

// A new data folder on an account that read 20 messages a month ago; its first poll
// reads one new message and its reply is lost: the old ones are history, never
// stored or answered; the new one is.
void TestInboundLosses::firstPollLostOverWhatWasReadBefore()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now.addMonths(-1));
    for (int i = 0; i < 20; ++i)
        sim.queueInbound(Account, QStringLiteral("9053220000%1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("geçen ay %1").arg(i));
    // A twin among them: the same words from the same number, read then too.
    sim.queueInbound(Account, QStringLiteral("905322000000"), QStringLiteral("geçen ay 0"));
    QVERIFY(readOut(sim));
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("yeni"));
    sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    settlesAt(sim, 1);
    QCOMPARE(inbox(), QStringList{"905323333333|yeni"});
    QCOMPARE(answered(sim), QStringList{"5323333333"});
    qInfo().noquote() << QStringLiteral("first poll lost over 21 old read messages and 1 new: %1 stored, %2 answered")
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size());
    stop(service);
}

void TestInboundLosses::idsUsedAgainAreNewMessages_data()
{
    QTest::addColumn<bool>("lost"); // the poll that reads the new ones loses its reply
    // The next day, the same ids on yesterday's senders with yesterday's words:
    // only the date the service wrote tells them apart.
    QTest::addColumn<bool>("sameWordsNextDay");
    // Yesterday's messages were stored by a version that kept no date in what it knew.
    QTest::addColumn<bool>("storedUndated");
    QTest::addRow("listed") << false << false << false;
    QTest::addRow("lostPoll") << true << false << false;
    QTest::addRow("sameWordsNextDay") << false << true << false;
    QTest::addRow("sameWordsNextDayLostPoll") << true << true << false;
    QTest::addRow("sameWordsNextDayOverUndated") << false << true << true;
    QTest::addRow("sameWordsNextDayOverUndatedLostPoll") << true << true << true;
}

// A service that numbers each day's messages from 1 (idsRenumbered, in both lists):
// the same ids on other senders' messages, or on the same senders' same words
// another day, are new messages, stored and answered, whether the poll that reads
// them comes whole or its messages are read back. Over what a version before dates
// stored, its known set is folded in from the read list at the upgrade, and the
// next day's messages are new all the same.
void TestInboundLosses::idsUsedAgainAreNewMessages()
{
    QFETCH(bool, lost);
    QFETCH(bool, sameWordsNextDay);
    QFETCH(bool, storedUndated);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("idsRenumbered"), {}, 200, 0});
    sim.setNow(now);
    for (int i = 0; i < 3; ++i)
        sim.queueInbound(Account, QStringLiteral("90532444444%1").arg(i), QStringLiteral("önce %1").arg(i));
    {
        QProcess service;
        QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
        settlesAt(sim, 3);
        stop(service);
    }
    if (storedUndated) {
        // What the version before dates knew of them: id, sender and text alone, in
        // a record of its own form.
        const QSqlDatabase db = Db::DbConnection();
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM InboundKnown WHERE account = ?"), {Account}));
        for (int i = 0; i < 3; ++i) {
            const QByteArray undated = InboundKnown::undatedIdentity(QString::number(1 + i),
                                                                     QStringLiteral("90532444444%1").arg(i),
                                                                     QStringLiteral("önce %1").arg(i));
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1)"),
                              {Account, undated}));
        }
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = replace(state, ' undated', '') "
                                             "WHERE kind = 'inbound-state'")));
    }
    const QString sender = sameWordsNextDay ? QStringLiteral("90532444444%1") : QStringLiteral("90532555555%1");
    const QString words = sameWordsNextDay ? QStringLiteral("önce %1") : QStringLiteral("sonra %1");
    const QDateTime later = sameWordsNextDay ? now.addDays(1) : now.addSecs(600);
    sim.setNow(later);
    for (int i = 0; i < 3; ++i)
        sim.queueInbound(Account, sender.arg(i), words.arg(i));
    if (lost)
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    QProcess service;
    QVERIFY(startFast(service, sim, later.toString(Qt::ISODate)));
    settlesAt(sim, 6);
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers << QStringLiteral("532444444%1").arg(i) << sender.arg(i).right(10);
    numbers.sort();
    QCOMPARE(answered(sim), numbers);
    QVERIFY2(!notices().contains(QStringLiteral("önceki sürümün tarihsiz kaydettiği")), qPrintable(notices()));
    qInfo().noquote() << QStringLiteral("ids used again%1%2: %3 of 6 stored")
                             .arg(lost ? QStringLiteral(" (lost poll)") : QString())
                             .arg(storedUndated ? QStringLiteral(" over undated identities") : QString())
                             .arg(count(QStringLiteral("int_msgbox")));
    stop(service);
}

void TestInboundLosses::lostPollsWhateverTheRendering_data()
{
    // How the service writes the read list ("REC READ") and both lists.
    QTest::addColumn<QStringList>("readList");
    QTest::addColumn<QStringList>("bothLists");
    QTest::addColumn<bool>("history"); // five messages read before this PC's first poll
    QTest::addRow("datesFixed") << QStringList{} << QStringList{} << false;
    QTest::addRow("datesAbsent") << QStringList{"datesAbsent"} << QStringList{} << false;
    QTest::addRow("datesReformatted") << QStringList{"datesReformatted"} << QStringList{} << false;
    QTest::addRow("datesRestamped") << QStringList{"datesRestamped"} << QStringList{} << false;
    QTest::addRow("idsRenumbered") << QStringList{} << QStringList{"idsRenumbered"} << false;
    QTest::addRow("idsAbsent") << QStringList{} << QStringList{"idsAbsent"} << false;
    QTest::addRow("idsRenumberedDatesRestamped") << QStringList{"datesRestamped"} << QStringList{"idsRenumbered"} << false;
    QTest::addRow("historyDatesAbsent") << QStringList{"datesAbsent"} << QStringList{} << true;
    QTest::addRow("historyDatesReformatted") << QStringList{"datesReformatted"} << QStringList{} << true;
    QTest::addRow("historyDatesRestamped") << QStringList{"datesRestamped"} << QStringList{} << true;
    QTest::addRow("historyIdsAbsentDatesRestamped") << QStringList{"datesRestamped"} << QStringList{"idsAbsent"} << true;
}

// Two messages stored and answered (over five the account read before this PC's
// first poll, kept as history), then three polls lost one after another, the
// second over a new message, while the service writes its read list otherwise than
// its unread list: the read list's messages are known whatever their dates say.
// Each message is stored once and answered once; the history never.
void TestInboundLosses::lostPollsWhateverTheRendering()
{
    QFETCH(QStringList, readList);
    QFETCH(QStringList, bothLists);
    QFETCH(bool, history);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    if (history) {
        sim.setNow(now.addDays(-20));
        for (int i = 0; i < 5; ++i)
            sim.queueInbound(Account, QStringLiteral("90532600000%1").arg(i), QStringLiteral("eski %1").arg(i));
        QVERIFY(readOut(sim));
    }
    for (const QString &kind : readList)
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, kind, {}, 200, 0});
    for (const QString &kind : bothLists)
        sim.addSwitch({QStringLiteral("inbound"), -1, kind, {}, 200, 0});
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("EVET"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("HAYIR"));
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    settlesAt(sim, 2);
    const auto dropped = [&] {
        int n = 0;
        for (const auto &e : sim.log())
            n += e.switchApplied.split(QLatin1Char(',')).contains(QStringLiteral("drop"));
        return n;
    };
    for (int k = 0; k < 3; ++k) {
        sim.setNow(now.addSecs(60 * (k + 1)));
        if (k == 1)
            sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("EVET"));
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
        QTRY_COMPARE_WITH_TIMEOUT(dropped(), k + 1, Patience);
        QVERIFY(waitForPolls(sim, 2)); // its recovery came (or failed) and the next poll began
    }
    settlesAt(sim, 3);
    QCOMPARE(inbox(), QStringList({"905321111111|EVET", "905322222222|HAYIR", "905323333333|EVET"}));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5323333333"}));
    qInfo().noquote() << QStringLiteral("%1: 3 lost polls, %2 stored, %3 answered of 3; notices: %4")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size())
                             .arg(notices().count(QLatin1Char('\n')));
    stop(service);
}

void TestInboundLosses::datedRecordsOfTheLastVersionAreFolded_data()
{
    QTest::addColumn<bool>("lostAtUpgrade"); // the last version left a poll lost over "üç"
    QTest::addColumn<QString>("readList");   // how the service writes "REC READ" from the upgrade on
    QTest::addRow("settled") << false << QString();
    QTest::addRow("settledReadListRestamped") << false << QStringLiteral("datesRestamped");
    QTest::addRow("settledReadListDatesAbsent") << false << QStringLiteral("datesAbsent");
    QTest::addRow("lostAtUpgrade") << true << QString();
    QTest::addRow("lostAtUpgradeReadListRestamped") << true << QStringLiteral("datesRestamped");
    QTest::addRow("lostAtUpgradeReadListDatesAbsent") << true << QStringLiteral("datesAbsent");
}

// A data folder of the version that knew each message with its date text: two
// messages stored and answered. The new version's first tick folds its known set
// in; then two polls are lost, the second over "dört", while the read list is
// written otherwise. Nothing is stored or answered twice, nothing lost: a poll the
// last version left lost (its stop may leave one on its way) is read back by its own
// rule first, no further than the inbox lacks.
void TestInboundLosses::datedRecordsOfTheLastVersionAreFolded()
{
    QFETCH(bool, lostAtUpgrade);
    QFETCH(QString, readList);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("bir"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("iki"));
    {
        QProcess service;
        QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
        settlesAt(sim, 2);
        stop(service);
    }
    // What the last version kept: each message by its date text (the rows this one
    // keeps beside, under the same hash), no identity without it, and a record of its form.
    const QSqlDatabase db = Db::DbConnection();
    const auto listed = Sql::rows(db, QStringLiteral("SELECT count(*) FROM InboundKnown WHERE account = ?"), {Account});
    QVERIFY(listed && listed->first().first().toInt() >= 4); // two identities, two date texts
    for (int i = 0; i < 2; ++i) {
        const QString id = QString::number(7001 + i);
        const QString gsmno = i == 0 ? QStringLiteral("905321111111") : QStringLiteral("905322222222");
        const QString text = i == 0 ? QStringLiteral("bir") : QStringLiteral("iki");
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM InboundKnown WHERE account = ? AND ident = ?"),
                          {Account, InboundKnown::identity(id, gsmno, text)}));
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT n FROM InboundKnown WHERE account = ? AND ident = ?"),
                             {Account, InboundKnown::dated({id, gsmno, text, now.toString(Format)})})
                     ->toInt(),
                 1);
    }
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = 'inbound-listed'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = replace(state, ' undated', '') "
                                         "WHERE kind = 'inbound-state'")));
    if (lostAtUpgrade) {
        // Its last poll read "üç" and its reply never came.
        sim.setNow(now.addSecs(60));
        sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("üç"));
        QVERIFY(readOut(sim));
    }
    // Settled, or its last poll lost (a stop can also leave one on its way).
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = ? || substr(state, instr(state, ' ')) "
                                         "WHERE kind = 'inbound-state'"),
                      {lostAtUpgrade ? QStringLiteral("lost") : QStringLiteral("settled")}));
    if (!readList.isEmpty())
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, readList, {}, 200, 0});
    const QDateTime later = now.addSecs(3600);
    sim.setNow(later);
    QProcess service;
    QVERIFY(startFast(service, sim, later.toString(Qt::ISODate)));
    const int before = lostAtUpgrade ? 3 : 2;
    settlesAt(sim, before);
    for (int k = 0; k < 2; ++k) {
        if (k == 1)
            sim.queueInbound(Account, QStringLiteral("905324444444"), QStringLiteral("dört"));
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
        QVERIFY(waitForPolls(sim, 3));
    }
    settlesAt(sim, before + 1);
    QStringList want{"905321111111|bir", "905322222222|iki", "905324444444|dört"};
    if (lostAtUpgrade)
        want << "905323333333|üç";
    want.sort();
    QCOMPARE(inbox(), want);
    QStringList numbers;
    for (const QString &row : std::as_const(want))
        numbers << row.section(QLatin1Char('|'), 0, 0).right(10);
    numbers.sort();
    QCOMPARE(answered(sim), numbers);
    stop(service);
}

// The user deletes a stored message from the inbox; a lost poll later, the read
// list still holds it: it does not come back, and what the lost poll read does.
void TestInboundLosses::deletedInboxRowNeverComesBack()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("silinecek"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("kalacak"));
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    settlesAt(sim, 2);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_msgbox WHERE msg = 'silinecek'")));

    sim.setNow(now.addSecs(60));
    sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("yeni"));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(answered(sim).size(), 3, Patience);
    QVERIFY(waitForPolls(sim, 3));
    QCOMPARE(inbox(), QStringList({"905322222222|kalacak", "905323333333|yeni"}));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5323333333"}));
    stop(service);
}

// A poll of many messages is stored in several transactions; the PC is switched off
// between two of them. At the next start the rest is read back: every message once.
void TestInboundLosses::bigPollEndedBetweenBatches_data()
{
    QTest::addColumn<bool>("terminated"); // SIGTERM (a log-out), else kill -9
    QTest::addRow("kill -9") << false;
    QTest::addRow("SIGTERM") << true;
}

// A list far longer than a batch, the program ended while storing it: killed, or
// asked to end (SIGTERM), which it hears between two batches and ends there,
// neither storing nor spooling the rest: the poll is left unsettled, and the next
// start reads the rest back. Started again, every message is stored once.
void TestInboundLosses::bigPollEndedBetweenBatches()
{
    QFETCH(bool, terminated);
    constexpr int Messages = 60000;
    ProviderSimulator sim;
    prepareAccount(sim);
    // No replies: the test is the storing.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET dgType = '0'")));
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    for (int i = 0; i < Messages; ++i)
        sim.queueInbound(Account, QStringLiteral("90532%1").arg(i % 1000, 7, 10, QLatin1Char('0')),
                         QStringLiteral("mesaj %1").arg(i));
    QProcess first;
    QVERIFY(startFast(first, sim, now.toString(Qt::ISODate)));
    // Switched off once some batches are in and others not.
    int stored = 0;
    QVERIFY(QTest::qWaitFor([&] {
        stored = count(QStringLiteral("int_msgbox"));
        return stored > 0;
    }, Patience));
    if (terminated) {
        first.terminate();
        QVERIFY(first.waitForFinished(Patience));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QVERIFY(QTest::qWaitFor([&] { return !sim.busy(); }, 10000));
    } else {
        QVERIFY(killAndSettle(first, sim));
    }
    const int atKill = count(QStringLiteral("int_msgbox"));
    QVERIFY2(atKill < Messages, qPrintable(QStringLiteral("all %1 stored before the end").arg(atKill)));
    if (terminated) {
        // It ended within the batch it was storing (and one begun as the signal
        // came), and wrote nothing else.
        QVERIFY2(atKill <= stored + 2 * InboundPoll::BatchMessages,
                 qPrintable(QStringLiteral("%1 stored when asked to end, %2 at its end").arg(stored).arg(atKill)));
        QVERIFY(!QFileInfo::exists(ServiceFiles{homePath()}.inboundSpool()));
        QVERIFY2(!notices().contains(QStringLiteral("Pellora durdurulurken gelen")), qPrintable(notices()));
    }

    QProcess second;
    QVERIFY(startFast(second, sim, now.addSecs(60).toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), Messages, Patience);
    QVERIFY(waitForPolls(sim, 3));
    QCOMPARE(count(QStringLiteral("int_msgbox")), Messages);
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(DISTINCT msg) FROM int_msgbox"))->toInt(),
             Messages);
    qInfo().noquote() << QStringLiteral("%1 with %2 of %3 stored; after the restart %4 rows, each once")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(atKill)
                             .arg(Messages)
                             .arg(count(QStringLiteral("int_msgbox")));
    stop(second);
}

void TestInboundLosses::readListNeverComes_data()
{
    QTest::addColumn<QString>("failure"); // what every "REC READ" gets
    QTest::addRow("errorPage") << QStringLiteral("html500");
    QTest::addRow("noReply") << QStringLiteral("drop");
}

// A new account whose read list never comes (an error page, or no reply at all:
// a history too long to list in time): its unread messages are still fetched,
// stored and answered, and the user is told once; the history is asked before
// every poll, and when it comes at last it is history, never new.
void TestInboundLosses::readListNeverComes()
{
    QFETCH(QString, failure);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now.addMonths(-1));
    sim.queueInbound(Account, QStringLiteral("905322000000"), QStringLiteral("geçen ay"));
    QVERIFY(readOut(sim));
    sim.setNow(now);
    sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, failure, {}, 200, 0});
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("bir"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("iki"));
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    settlesAt(sim, 2);
    QCOMPARE(inbox(), QStringList({"905321111111|bir", "905322222222|iki"}));
    QTRY_VERIFY_WITH_TIMEOUT(notices().contains(QStringLiteral("daha önce okunmuş mesajlarının listesi")), Patience);
    QCOMPARE(notices().count(QStringLiteral("daha önce okunmuş mesajlarının listesi")), 1);

    // The read list comes again; a poll is lost: the old message stays history.
    sim.clearSwitches();
    sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("üç"));
    QTRY_COMPARE_WITH_TIMEOUT(switchesLeft(sim), 0, Patience);
    settlesAt(sim, 3);
    QCOMPARE(inbox(), QStringList({"905321111111|bir", "905322222222|iki", "905323333333|üç"}));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5323333333"}));
    qInfo().noquote() << QStringLiteral("read list failing (%1): %2 new stored, %3 answered; the message read before "
                                        "never stored")
                             .arg(failure)
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size());
    stop(service);
}

void TestInboundLosses::restoreThenALostPoll_data()
{
    QTest::addColumn<bool>("backupMidPoll"); // the copy was taken while a poll was on its way
    // Which record beside data.mdb was lost meanwhile, and how: kept, deleted, a
    // folder, a pipe, a file that cannot be read in its place.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("replies"); // the reply mode answers what comes in
    const QString marks = QStringLiteral("pellora-inbound.marks");
    QTest::addRow("backupBetweenPolls") << false << marks << QStringLiteral("kept") << true;
    QTest::addRow("backupMidPoll") << true << marks << QStringLiteral("kept") << true;
    QTest::addRow("backupBetweenPollsMarksDeleted") << false << marks << QStringLiteral("deleted") << true;
    QTest::addRow("backupMidPollMarksDeleted") << true << marks << QStringLiteral("deleted") << true;
    QTest::addRow("backupBetweenPollsMarksAFolder") << false << marks << QStringLiteral("folder") << true;
    // As it was reported: each record in turn lost each way, with replies on and
    // off (off, the send journal holds nothing of the messages). An unreadable
    // journal holds every job until it reads (tst_pelloraservice), an unreadable
    // spool the account's polls until it reads (its messages are in no file yet).
    for (const QString &record : {marks, marks + QStringLiteral("-copy"), QStringLiteral("pellora-sent-journal.db"),
                                  QStringLiteral("pellora-inbound.spool"), QStringLiteral("pellora-held-package-ids.json")}) {
        for (const QString &loss : {QStringLiteral("deleted"), QStringLiteral("folder"), QStringLiteral("pipe"),
                                    QStringLiteral("unreadable")}) {
            if ((record.endsWith(QLatin1String("-journal.db")) || record.endsWith(QLatin1String(".spool")))
                && loss == QLatin1String("unreadable"))
                continue;
            for (const bool replies : {true, false})
                QTest::addRow("%s %s, replies %s", qPrintable(record), qPrintable(loss), replies ? "on" : "off")
                    << false << record << loss << replies;
        }
    }
}

// A backup of data.mdb taken after a was stored; b and c come and are answered; the
// backup is restored (its record of what was stored ends at a); the next poll is
// lost over d. b and c were answered before the restore and are never answered
// again nor stored again; d is stored and answered once; the user is told of the
// restore. Whichever one record beside data.mdb is gone, the others tell the
// older file: the marks' second copy, the send journal (which knows b and c by
// the messages its replies answered).
void TestInboundLosses::restoreThenALostPoll()
{
    QFETCH(bool, backupMidPoll);
    QFETCH(QString, record);
    QFETCH(QString, loss);
    QFETCH(bool, replies);
    ProviderSimulator sim;
    prepareAccount(sim);
    if (!replies)
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET dgType = '0'")));
    const int answers = replies ? -1 : 0;
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("a"));
    QProcess first;
    QVERIFY(startFast(first, sim, now.toString(Qt::ISODate)));
    settlesAt(sim, 1, answers);
    const QString backup = homePath() + QStringLiteral("/yedek.mdb");
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO '%1'").arg(backup)));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("b"));
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("c"));
    settlesAt(sim, 3, answers);
    stop(first);
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("ATTACH DATABASE '%1' AS yedek").arg(backup)));
    // The copy as it was between two polls, or with one on its way (its reply not yet stored).
    const QString word = backupMidPoll ? QStringLiteral("asking") : QStringLiteral("settled");
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE yedek.PelloraJournal SET state = ? || substr(state, instr(state, ' ')) "
                                         "WHERE kind = 'inbound-state'"),
                      {word}));
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM yedek.PelloraJournal WHERE kind = 'inbound-state' "
                                            "AND state LIKE ?"),
                         {word + QStringLiteral(" %")})
                 ->toInt(),
             1);
    putInPlace(QStringLiteral("yedek"));
    QCOMPARE(inbox(), QStringList{"905321111111|a"});
    lose(QDir(homePath()).filePath(record), loss);

    QProcess second;
    lostPollOver(second, sim, now.addSecs(3600), QStringLiteral("d"), replies);
    QCOMPARE(inbox(), QStringList({"905321111111|a", "905324444444|d"}));
    QCOMPARE(answered(sim), replies ? QStringList({"5321111111", "5322222222", "5323333333", "5324444444"})
                                    : QStringList());
    // Told by the marks, or by the other records when they are gone.
    QCOMPARE(notices().count(QStringLiteral("daha eski bir kopyadan geri yüklenmiş")), 1);
    const bool journalKept = replies && !record.endsWith(QLatin1String("-journal.db"));
    QCOMPARE(notices().count(QStringLiteral("gönderim günlüğünden kayda geçirildi")), journalKept ? 1 : 0);
    qInfo().noquote() << QStringLiteral("%1: %2 answers for 4 messages (each once)")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(answered(sim).size());
    stop(second);
}

void TestInboundLosses::aReplyWaitingInTheBackupGoesOnce_data()
{
    QTest::addColumn<QString>("loss"); // what became of the send journal meanwhile
    for (const QString &loss : {QStringLiteral("kept"), QStringLiteral("deleted"), QStringLiteral("folder"),
                                QStringLiteral("pipe")})
        QTest::addRow("the journal %s", qPrintable(loss)) << loss;
}

// Two messages came together; the backup was taken while the first one's reply
// was on its way (the gateway held its answer), the second's waiting its turn.
// Both were answered, and a third message came and was answered; the backup is
// restored. None is answered again, whatever became of the send journal (the
// only record of the second's reply outside the file): the records beside
// data.mdb tell the older file, and without the journal the second's answer,
// which may have gone, is said instead of sent.
void TestInboundLosses::aReplyWaitingInTheBackupGoesOnce()
{
    QFETCH(QString, loss);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("8000"), 200, 1});
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("a"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("b"));
    QProcess first;
    QVERIFY(startFast(first, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(count(QStringLiteral("int_msgbox")), 2, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(switchesLeft(sim) == 0 && count(QStringLiteral("PelloraSend")) == 1, Patience);
    QCOMPARE(answered(sim).size(), 1); // the first's on its way, the second's waiting
    const QString backup = homePath() + QStringLiteral("/yedek.mdb");
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO '%1'").arg(backup)));
    settlesAt(sim, 2);
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("c"));
    settlesAt(sim, 3);
    stop(first);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("ATTACH DATABASE '%1' AS yedek").arg(backup)));
    putInPlace(QStringLiteral("yedek"));
    lose(QDir(homePath()).filePath(QStringLiteral("pellora-sent-journal.db")), loss);

    QProcess second;
    QVERIFY(startFast(second, sim, now.addSecs(3600).toString(Qt::ISODate)));
    QVERIFY(waitForPolls(sim, 4));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5323333333"}));
    QCOMPARE(notices().count(QStringLiteral("daha eski bir kopyadan geri yüklenmiş")), 1);
    QCOMPARE(notices().count(QStringLiteral("5322222222 numarasından gelen mesaj, veri dosyası daha eski")),
             loss == QLatin1String("kept") ? 0 : 1);
    stop(second);
}

void TestInboundLosses::anotherFileThenALostPoll_data()
{
    QTest::addColumn<bool>("sameIdentity"); // a copy of this PC's file that went on elsewhere
    QTest::addRow("another-pcs-file") << false;
    QTest::addRow("this-file-copied-and-gone-on-elsewhere") << true;
}

// Two PCs poll one account. PC1 stores and answers pc1-a and pc1-b; PC2 (which
// polled longer: its file counted much further) stored pc2-a and pc2-b. PC2's
// data.mdb is put in place on PC1, and PC1's next poll is lost over "yeni". The
// service's read list holds all five: only "yeni" is stored and answered; PC1's
// senders are never answered a second time, and the user is told the file is
// another one.
void TestInboundLosses::anotherFileThenALostPoll()
{
    QFETCH(bool, sameIdentity);
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("pc1-a"));
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("pc1-b"));
    QProcess first;
    QVERIFY(startFast(first, sim, now.toString(Qt::ISODate)));
    settlesAt(sim, 2);
    stop(first);

    // PC2's file: this one's tables as PC2 keeps them (its own inbox, what it
    // stored known, its counter far on), made from this file.
    const QString pc2 = homePath() + QStringLiteral("/pc2.mdb");
    QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("VACUUM INTO '%1'").arg(pc2)));
    QVERIFY(Sql::exec(db, QStringLiteral("ATTACH DATABASE '%1' AS pc2").arg(pc2)));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM pc2.int_msgbox")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM pc2.int_return")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM pc2.GidenMesaj")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM pc2.InboundKnown")));
    for (const char *row : {"pc2-a", "pc2-b"})
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO pc2.int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                          {DateTimeText(now), QStringLiteral("90533%1").arg(row[4] == 'a' ? 1111111 : 2222222),
                           QString::fromLatin1(row)}));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE pc2.DataFile SET ident = CASE WHEN ? THEN ident ELSE 'pc2-file' END, "
                                         "counter = counter + 80, step = 'pc2-step'"),
                      {sameIdentity}));
    // What PC2 read from the account.
    sim.queueInbound(Account, QStringLiteral("905331111111"), QStringLiteral("pc2-a"));
    sim.queueInbound(Account, QStringLiteral("905332222222"), QStringLiteral("pc2-b"));
    QVERIFY(readOut(sim));
    putInPlace(QStringLiteral("pc2"));

    QProcess second;
    lostPollOver(second, sim, now.addSecs(3600), QStringLiteral("yeni"));
    QCOMPARE(inbox(), QStringList({"905324444444|yeni", "905331111111|pc2-a", "905332222222|pc2-b"}));
    QCOMPARE(answered(sim), QStringList({"5321111111", "5322222222", "5324444444"}));
    QCOMPARE(notices().count(QStringLiteral("hesabına gelen mesajları kaydettiği veri dosyası değil")), 1);
    stop(second);
}

// A data folder of the version that named each stored message in its journal (by the
// service's id) and left its last poll lost; the user had deleted one stored message
// from the inbox. The read list holds both stored messages and the one the lost poll
// read: only that one is stored and answered; the deleted one does not come back.
void TestInboundLosses::upgradeOverALostPollKeepsDeletedRowsGone()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now.addSecs(-3600));
    sim.queueInbound(Account, QStringLiteral("905321111111"), QStringLiteral("kalan")); // id 7001
    sim.queueInbound(Account, QStringLiteral("905322222222"), QStringLiteral("silinen")); // id 7002
    QVERIFY(readOut(sim));
    sim.setNow(now.addSecs(-60));
    sim.queueInbound(Account, QStringLiteral("905323333333"), QStringLiteral("kaybolan")); // read by the lost poll
    QVERIFY(readOut(sim));
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, '905321111111', 'kalan')"),
                      {DateTimeText(now.addSecs(-3600))}));
    const QString kept = Sql::scalar(db, QStringLiteral("SELECT max(id) FROM int_msgbox"))->toString();
    const QString day = now.date().toString(Qt::ISODate);
    const QString journal = QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)");
    QVERIFY(Sql::exec(db, journal, {QStringLiteral("inbound"), QStringLiteral("gelen\n7001"), day, kept, DateTimeText(now)}));
    QVERIFY(Sql::exec(db, journal, {QStringLiteral("inbound"), QStringLiteral("gelen\n7002"), day, QString::number(kept.toInt() + 1),
                                    DateTimeText(now)}));
    QVERIFY(Sql::exec(db, journal, {QStringLiteral("inbound-state"), Account, day,
                                    QStringLiteral("lost 2026-03-06T09:00:00 2026-03-06T09:00:00 2026-03-06T09:59:00 0 0"),
                                    DateTimeText(now)}));
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    QTRY_COMPARE_WITH_TIMEOUT(answered(sim).size(), 1, Patience);
    QVERIFY(waitForPolls(sim, 3));
    QCOMPARE(inbox(), QStringList({"905321111111|kalan", "905323333333|kaybolan"}));
    QCOMPARE(answered(sim), QStringList{"5323333333"});
    qInfo().noquote() << QStringLiteral("upgrade over a lost poll: %1 rows (the deleted one stays gone), %2 answered")
                             .arg(count(QStringLiteral("int_msgbox")))
                             .arg(answered(sim).size());
    stop(service);
}

// The demo: a fresh data folder on the simulator's demo account, whose two messages
// wait unread: its read list is empty history, and both messages reach the inbox.
void TestInboundLosses::freshDemoShowsItsTwoMessages()
{
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.reset(); // the demo's accounts and messages
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_Settings SET UserName = 'demo'")));
    QVERIFY(SecretStore(homePath(), SecretStore::Backend::File).write(SecretStore::inboundKey(), QStringLiteral("demo123")));
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    sim.setNow(now);
    QProcess service;
    QVERIFY(startFast(service, sim, now.toString(Qt::ISODate)));
    const QStringList demo{"905321234560|BILGI kampanya", "905551112233|Randevum için teşekkürler."};
    QTRY_COMPARE_WITH_TIMEOUT(inbox(), demo, Patience);
    QVERIFY(waitForPolls(sim, 3));
    QCOMPARE(inbox(), demo);
    stop(service);
}

QTEST_GUILESS_MAIN(TestInboundLosses)
#include "tst_inboundlosses.moc"
