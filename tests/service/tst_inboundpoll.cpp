#include "servicejobrig.h"

#include "core/db/pellorastatus.h"
#include "service/inboundpoll.h"
#include "service/inboundspool.h"
#include "service/servicejournal.h"
#include "core/db/inbounddoubts.h"
#include "core/net/httptransport.h"
#include "core/net/inboundservice.h"
#include "provider-sim/siminbound.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString InboundUser = ServiceJobRig::InboundUser;
const QString Sender = QStringLiteral("905321234567");
} // namespace

// InteractiveStart: the poll of the inbound service, what it stores and when it answers.
class TestInboundPoll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void requestBody();
    void refusalSwitchesTheServiceOff();
    void noGatewayUserStoresAllAnswersNone();
    void listedAgainIsStoredAndAnsweredOnce();
    void withoutIdEveryListingIsNew();
    void repeatsWrittenOtherwiseAreListedAgain_data();
    void repeatsWrittenOtherwiseAreListedAgain();
    void anotherDaysMessageUnderAnIdGivenAgain_data();
    void anotherDaysMessageUnderAnIdGivenAgain();
    void aNoticeNamesTheTextShortened_data();
    void aNoticeNamesTheTextShortened();
    void busyDatabaseSpoolsUntilItCanStore_data();
    void busyDatabaseSpoolsUntilItCanStore();
    void storedThenStoppedIsAnsweredOnceAfterRestart();
    void unreachableGatewayLeavesMessagesWaiting();
    void stoppedDuringTheRequestIsNeverAnsweredAgain();
    void awaitingAnswerNoLongerDue_data();
    void awaitingAnswerNoLongerDue();
    void roundAnswersOldestFirstWithinItsBound();
    void switchedOffIsOff_data();
    void switchedOffIsOff();
    void roundEndsAtTheFirstUnknownOutcome();
    void waitingForTheGatewayIsAnsweredOnALaterDay();
    void readListMakesGoodWhatALostReplyListed();
    void replyDecidedWhenStored_data();
    void replyDecidedWhenStored();
    void theLargestListsSpoolIsReadBack_data();
    void theLargestListsSpoolIsReadBack();

private:
    void setSettings(const QString &status, const QString &dgType, const QString &fixed = QStringLiteral("Teşekkürler"));
    void poll();
    // A stop and start of the program: a new connection and a new gateway object.
    void restart();
    // A tick that stores what the service lists and stops as it turns to the first answer.
    void pollAndStopBeforeAnswering();
    QList<Sql::Row> waiting()
    {
        return m_rig->rows(QStringLiteral("SELECT ref, state FROM PelloraJournal WHERE kind = ? ORDER BY id"),
                           {ServiceJournal::ReplyDue});
    }
    QList<Sql::Row> inbox() { return m_rig->rows(QStringLiteral("SELECT gsmno, msg FROM int_msgbox ORDER BY id")); }

    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestInboundPoll::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    QVERIFY(m_rig->useInboundAccount());
    setSettings(QStringLiteral("1"), QStringLiteral("1"));
    // An account this PC has polled before: what it had read before the first poll
    // is known (its read list, empty here), so each test's requests start with its polls.
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 2);
    m_rig->sim.clearLog();
}

void TestInboundPoll::cleanup()
{
    m_rig.reset();
}

void TestInboundPoll::setSettings(const QString &status, const QString &dgType, const QString &fixed)
{
    ServiceJobRig::setInboundSettings(status, dgType, fixed);
}

void TestInboundPoll::poll()
{
    InboundPoll(*m_rig->context, Db::DbConnection()).run();
}

void TestInboundPoll::restart()
{
    Db::removeDbConnection();
    QVERIFY(Db::OpenDatabase());
    m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
}

void TestInboundPoll::pollAndStopBeforeAnswering()
{
    struct Stopped {};
    const JobContext stopping(
        m_rig->config, []() -> Pellora::Gateway & { throw Stopped(); }, m_rig->clock, m_rig->prompt,
        m_rig->secrets, m_rig->provider, m_rig->files, [] {});
    QVERIFY_THROWS_EXCEPTION(Stopped, InboundPoll(stopping, Db::DbConnection()).run());
}

void TestInboundPoll::replies_data()
{
    QTest::addColumn<QString>("status");       // int_Settings.ServiceStatus; "none": no row
    QTest::addColumn<int>("replyStatus");      // 0: the simulator's own reply
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("inboundRequests");
    QTest::addColumn<QStringList>("stored");   // gsmno|msg of each int_msgbox row
    QTest::addColumn<QStringList>("answered"); // recipient of each reply
    // The reply did not arrive whole: the service may have marked the queued message
    // read, so "REC READ" follows and stores and answers it.
    QTest::addColumn<bool>("readAgain");

    const QString flat = QStringLiteral("<r><msgbody>bir</msgbody><gsmno>5321111111</gsmno><msgbody>iki</msgbody>"
                                        "<gsmno>5322222222</gsmno><msgbody>üç</msgbody></r>");
    const QString perMessage = QStringLiteral(
        "<messages><message><id>1</id><gsmno>5321111111</gsmno><msgbody>bir</msgbody></message>"
        "<message><id>2</id><msgbody>iki</msgbody></message>"
        "<message><id>3</id><gsmno>5323333333</gsmno><msgbody>üç</msgbody></message></messages>");
    const QString dtd = QStringLiteral("<!DOCTYPE m [<!ENTITY x \"5321111111\">]><m><gsmno>&x;</gsmno>"
                                       "<msgbody>a</msgbody></m>");

    QTest::newRow("serviceOff") << "0" << 0 << "" << 0 << QStringList() << QStringList() << false;
    QTest::newRow("noSettingsRow") << "none" << 0 << "" << 0 << QStringList() << QStringList() << false;
    QTest::newRow("errInCapitals") << "1" << 200 << "ERR 01" << 1 << QStringList() << QStringList() << true;
    QTest::newRow("okWithLineBreak") << "1" << 200 << "ok 08\n" << 1 << QStringList() << QStringList() << true;
    QTest::newRow("okExactly") << "1" << 200 << "ok 08" << 1 << QStringList() << QStringList() << false;
    QTest::newRow("proxyErrorPage") << "1" << 500 << "error: upstream unavailable" << 1 << QStringList()
                                    << QStringList() << true;
    QTest::newRow("errorStatusWithMessages") << "1" << 502 << perMessage << 1 << QStringList() << QStringList() << true;
    QTest::newRow("noMessageElement") << "1" << 200 << "<messages/>" << 1 << QStringList() << QStringList() << false;
    QTest::newRow("documentWithDtd") << "1" << 200 << dtd << 1 << QStringList() << QStringList() << true;
    QTest::newRow("flatThreeTextsTwoNumbers")
        << "1" << 200 << flat << 1 << QStringList{"5321111111|bir", "5322222222|iki", "|üç"}
        << QStringList{"5321111111", "5322222222"} << false;
    QTest::newRow("perMessageMissingMiddleNumber")
        << "1" << 200 << perMessage << 1 << QStringList{"5321111111|bir", "|iki", "5323333333|üç"}
        << QStringList{"5321111111", "5323333333"} << false;
    QTest::newRow("lineBreakAndApostrophe")
        << "1" << 200 << "<m><gsmno>5321111111</gsmno><msgbody>ali'nin&#13;&#10;mesajı</msgbody></m>" << 1
        << QStringList{"5321111111|ali'nin mesajı"} << QStringList{"5321111111"} << false;
}

void TestInboundPoll::replies()
{
    QFETCH(QString, status);
    QFETCH(int, replyStatus);
    QFETCH(QString, reply);
    QFETCH(int, inboundRequests);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, answered);
    QFETCH(bool, readAgain);
    if (readAgain) {
        ++inboundRequests;
        stored << Sender + QStringLiteral("|kuyrukta");
        answered << Sender.right(10);
    }

    if (status == QLatin1String("none"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_Settings")));
    else
        setSettings(status, QStringLiteral("1"));
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("kuyrukta"));
    if (replyStatus)
        m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("reply"), reply, replyStatus, 1});

    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), inboundRequests);
    QStringList got;
    for (const Sql::Row &r : inbox())
        got << r.value(0).toString() + QLatin1Char('|') + r.value(1).toString();
    QCOMPARE(got, stored);
    QStringList recipients;
    for (const SentSms &s : m_rig->sentSms()) {
        QCOMPARE(s.text, QStringLiteral("Teşekkürler"));
        recipients << s.number;
    }
    QCOMPARE(recipients, answered);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), answered.size());
    // Nothing but a refusal switches the service off.
    if (status == QLatin1String("1"))
        QCOMPARE(m_rig->rows(QStringLiteral("SELECT ServiceStatus FROM int_Settings")).first().first().toString(),
                 QStringLiteral("1"));
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

void TestInboundPoll::requestBody()
{
    poll();
    const auto log = m_rig->sim.log();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().path, QStringLiteral("/xmlapi.aspx"));
    QCOMPARE(log.first().body, QStringLiteral("<GathrixMain><UserName>gelen</UserName><PassWord>***</PassWord>"
                                              "<Action>0</Action><List>REC UNREAD</List></GathrixMain>"));
    QVERIFY(log.first().passwordOk); // the secret store's password went out
}

void TestInboundPoll::refusalSwitchesTheServiceOff()
{
    m_rig->sim.setInboundAccount(InboundUser, QStringLiteral("başka"));
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("merhaba"));
    poll();
    QCOMPARE(m_rig->sim.log().last().replyBody, QStringLiteral("err 01"));
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT ServiceStatus FROM int_Settings")).first().first().toString(),
             QStringLiteral("0"));
    QVERIFY(inbox().isEmpty());
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(QStringLiteral("servis kapatıldı")),
             qPrintable(m_rig->prompt.shown.first().text));
    // The next tick asks nothing.
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 1);
}

void TestInboundPoll::noGatewayUserStoresAllAnswersNone()
{
    m_rig->config.VantrelUserName.clear();
    for (int i = 0; i < 3; ++i)
        m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("mesaj %1").arg(i));
    poll();
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    // Stored unanswered for good: a user name given later brings no late answers.
    m_rig->config.VantrelUserName = ServiceJobRig::GatewayUser;
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    QVERIFY(waiting().isEmpty());
}

void TestInboundPoll::listedAgainIsStoredAndAnsweredOnce()
{
    m_rig->sim.setInboundKeepUnread(true);
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("iki"));
    for (int i = 0; i < 3; ++i)
        poll();
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 3);
    QCOMPARE(inbox().size(), 2);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}, {"5329998877", "Teşekkürler"}}));
    // A new message next to the old ones is the only one stored.
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("üç"));
    poll();
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->sentSms().size(), 3);
}

void TestInboundPoll::repeatsWrittenOtherwiseAreListedAgain_data()
{
    QTest::addColumn<QStringList>("rendering"); // how the unread list is written from its second listing on
    QTest::addRow("datesFixed") << QStringList{};
    QTest::addRow("datesRestamped") << QStringList{"datesRestamped"};
    QTest::addRow("datesReformatted") << QStringList{"datesReformatted"};
    QTest::addRow("datesAbsent") << QStringList{"datesAbsent"};
    QTest::addRow("idsRenumberedDatesRestamped") << QStringList{"datesRestamped"};
}

// A service that leaves what it lists unread lists two messages again at every
// poll, re-stamped, re-formatted or without dates: they are stored and answered
// once (a repeat in another form is said once, as a later message of the same
// sender and words would look alike). Then, a day later, it has marked them read and numbers the day's messages
// from 1: the same sender's same words under yesterday's number are a new message,
// stored and answered; nothing of it is said as a doubt.
void TestInboundPoll::repeatsWrittenOtherwiseAreListedAgain()
{
    QFETCH(QStringList, rendering);
    const bool renumbered = QByteArray(QTest::currentDataTag()).startsWith("idsRenumbered");
    if (renumbered)
        m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("idsRenumbered"), {}, 200, 0});
    m_rig->sim.setInboundKeepUnread(true);
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("EVET"));
    m_rig->clock.advanceSecs(61); // a minute apart, in any form
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("iki"));
    poll();
    for (const QString &kind : rendering)
        m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, kind, {}, 200, 0});
    for (int i = 0; i < 3; ++i) {
        m_rig->clock.advanceSecs(10);
        poll();
    }
    QCOMPARE(inbox().size(), 2);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}, {"5329998877", "Teşekkürler"}}));
    // Stamped with the listing's moment, or without dates: the service's way shows.
    // Written in another form each keeps a date of its own: each is said once.
    const int said = QByteArray(QTest::currentDataTag()) == "datesReformatted" ? 2 : 0;
    QCOMPARE(m_rig->prompt.shown.size(), said);

    // The next day they are read; the same sender sends the same word, first of the day.
    m_rig->sim.setInboundKeepUnread(false);
    poll();
    m_rig->clock.advanceSecs(24 * 3600);
    poll();
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("EVET"));
    poll();
    poll();
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->sentSms().size(), 3);
    QCOMPARE(m_rig->prompt.shown.size(), said);
}

void TestInboundPoll::anotherDaysMessageUnderAnIdGivenAgain_data()
{
    QTest::addColumn<bool>("lost"); // each morning's poll after the first loses its reply
    QTest::addRow("pollsWhole") << false;
    QTest::addRow("morningPollsLost") << true;
}

// A service that numbers each day's messages from 1, polled once a day (the PC
// off in between): each morning the same sender's same word comes first, under
// the number the list before gave it. Listed unread, it cannot be told from
// yesterday's listed again: each is stored, or said as not stored (one notice for
// the first does not speak for the later days'). Read back after a lost poll, the
// read list holds yesterday's and today's under one number with their own dates,
// which one list tells apart: each is stored and answered, with nothing to say.
void TestInboundPoll::anotherDaysMessageUnderAnIdGivenAgain()
{
    QFETCH(bool, lost);
    m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("idsRenumbered"), {}, 200, 0});
    const int days = 4;
    for (int day = 0; day < days; ++day) {
        m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("EVET"));
        m_rig->clock.advanceSecs(5);
        if (lost && day > 0)
            m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
        poll();
        m_rig->clock.advanceSecs(24 * 3600);
    }
    const qsizetype stored = inbox().size();
    QCOMPARE(m_rig->sentSms().size(), stored);
    if (lost) {
        QCOMPARE(stored, qsizetype(days));
        QCOMPARE(m_rig->prompt.shown.size(), 0);
        return;
    }
    QVERIFY(stored >= 1);
    // Every message not stored has a notice of its own.
    QCOMPARE(stored + m_rig->prompt.shown.size(), qsizetype(days));
    for (const auto &n : m_rig->prompt.shown)
        QVERIFY2(n.text.contains(QStringLiteral("EVET")), qPrintable(n.text));
}

void TestInboundPoll::aNoticeNamesTheTextShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    const QString a38(38, u'a');
    QTest::addRow("short") << QStringLiteral("EVET İzmir ılık") << QStringLiteral("EVET İzmir ılık");
    QTest::addRow("lineBreaks") << QStringLiteral("bir\r\niki\nüç\rdört") << QStringLiteral("bir iki üç dört");
    QTest::addRow("forty") << QString(40, u'ı') << QString(40, u'ı');
    QTest::addRow("fortyOne") << QString(41, u'İ') << QString(39, u'İ') + QChar(0x2026);
    // An emoji across the cut goes whole or not at all.
    QTest::addRow("emojiAtTheCut") << a38 + QStringLiteral("\U0001F44D sonra") << a38 + QChar(0x2026);
    QTest::addRow("emojiBeforeTheCut") << a38.left(37) + QStringLiteral("\U0001F44D sonra")
                                       << a38.left(37) + QStringLiteral("\U0001F44D") + QChar(0x2026);
}

// A notice names a message's text by its beginning, on one line, never half a character.
void TestInboundPoll::aNoticeNamesTheTextShortened()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    const QString shortened = InboundDoubts::shortText(text);
    QCOMPARE(shortened, named);
    QVERIFY(QString::fromUtf8(shortened.toUtf8()) == shortened); // no lone half of a character
}

void TestInboundPoll::withoutIdEveryListingIsNew()
{
    const QString reply = QStringLiteral("<m><gsmno>5321111111</gsmno><msgbody>aynı</msgbody></m>");
    m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("reply"), reply, 200, 2});
    poll();
    poll();
    QCOMPARE(inbox().size(), 2);
    QCOMPARE(m_rig->sentSms().size(), 2);
    // Each reply links to its own row.
    const auto links = m_rig->rows(QStringLiteral("SELECT r.g_id, m.id FROM int_return r LEFT JOIN int_msgbox m "
                                                  "ON m.id = r.g_id ORDER BY r.id"));
    QCOMPARE(links.size(), 2);
    QVERIFY(links.at(0).at(0) != links.at(1).at(0));
    for (const Sql::Row &l : links)
        QCOMPARE(l.at(0), l.at(1));
}

void TestInboundPoll::busyDatabaseSpoolsUntilItCanStore_data()
{
    // How the service writes the unread list once the lock is let go: the list the
    // busy file spooled was never kept as the last one listed.
    QTest::addColumn<QStringList>("rendering");
    QTest::addRow("asListed") << QStringList{};
    QTest::addRow("datesRestamped") << QStringList{"datesRestamped"};
    QTest::addRow("datesAbsent") << QStringList{"datesAbsent"};
}

void TestInboundPoll::busyDatabaseSpoolsUntilItCanStore()
{
    QFETCH(QStringList, rendering);
    m_rig->sim.setInboundKeepUnread(true);
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("iki"));
    // Another program holds the write lock for longer than our (test-sized) patience.
    const QString path = m_rig->db.path();
    QVERIFY(Db::openConnection(QStringLiteral("locker"), path));
    {
        QSqlDatabase locker = QSqlDatabase::database(QStringLiteral("locker"), false);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA busy_timeout = 200")));
        // Taken while the poll is on its way, after it was recorded.
        m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("delay"), QStringLiteral("300"), 200, 1});
        QTimer::singleShot(100, [&locker] { QVERIFY(Sql::exec(locker, QStringLiteral("BEGIN IMMEDIATE"))); });

        poll();
        QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 1);
        QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
        const InboundSpool spool(m_rig->files.inboundSpool());
        QVERIFY(spool.exists());
        // Owner-only: nothing for the group or others.
        const auto mode = QFile::permissions(spool.path());
        QVERIFY(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(int(mode & 0x00FF), 0);
        QCOMPARE(m_rig->prompt.shown.size(), 1);
        QVERIFY(m_rig->prompt.shown.first().text.contains(QStringLiteral("bekletiliyor")));

        // The program stops and starts again while the lock is still held: the
        // waiting messages go first, so the service is not asked.
        Db::removeDbConnection();
        QVERIFY(Db::OpenDatabase());
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("PRAGMA busy_timeout = 200")));
        m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
        poll();
        QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 1);
        QVERIFY(spool.exists());

        QVERIFY(Sql::exec(locker, QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    for (const QString &kind : rendering)
        m_rig->sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, kind, {}, 200, 0});
    m_rig->clock.advanceSecs(10); // a stamp of the listing's moment differs from the first

    // Released: stored and answered once, although the service lists them again.
    poll();
    QVERIFY(!InboundSpool(m_rig->files.inboundSpool()).exists());
    QCOMPARE(inbox().size(), 2);
    // The first poll could not be settled either: its "REC READ" follows (nothing read).
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 3);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}, {"5329998877", "Teşekkürler"}}));
    poll();
    QCOMPARE(inbox().size(), 2);
    QCOMPARE(m_rig->sentSms().size(), 2);
}

void TestInboundPoll::storedThenStoppedIsAnsweredOnceAfterRestart()
{
    // The service lists the messages every time: only the marks can bring their answers.
    m_rig->sim.setInboundKeepUnread(true);
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("iki"));
    // The program stops at the moment it turns to the first answer.
    pollAndStopBeforeAnswering();
    QCOMPARE(inbox().size(), 2);
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    const auto rows = m_rig->rows(QStringLiteral("SELECT id FROM int_msgbox ORDER BY id"));
    QCOMPARE(waiting(), QList<Sql::Row>({{rows.at(0).at(0).toString(), QStringLiteral("waiting")},
                                         {rows.at(1).at(0).toString(), QStringLiteral("waiting")}}));

    restart();
    poll();
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}, {"5329998877", "Teşekkürler"}}));
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT g_id FROM int_return ORDER BY id")), rows);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM GidenMesaj")).first().first().toInt(), 2);
    QVERIFY(waiting().isEmpty());
    QCOMPARE(inbox().size(), 2);

    restart();
    poll();
    QCOMPARE(m_rig->sentSms().size(), 2);
    QCOMPARE(inbox().size(), 2);
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

void TestInboundPoll::unreachableGatewayLeavesMessagesWaiting()
{
    // One reply a day per number: tries that never reached the gateway must not use it up.
    QFile ini(m_rig->files.options());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("RepliesPerNumberPerDay=1\n");
    ini.close();
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    ProviderSettings unreachable = m_rig->provider;
    unreachable.plainGatewayUrl.setPort(closed.serverPort());
    closed.close();
    m_rig->gateway = std::make_unique<Pellora::Gateway>(unreachable, m_rig->buffers);

    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905329998877"), QStringLiteral("iki"));
    poll();
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("üç"));
    poll();
    poll();
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    QCOMPARE(waiting().size(), 3);
    for (const Sql::Row &w : waiting())
        QCOMPARE(w.at(1).toString(), QStringLiteral("waiting"));
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), 0);
    // One notice for the day, not one a tick.
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(QStringLiteral("ulaşılamadı")),
             qPrintable(m_rig->prompt.shown.first().text));

    // Reachable again: each waiting message answered once, oldest first; the bound
    // holds back the second message of the first number.
    m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
    poll();
    poll();
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}, {"5329998877", "Teşekkürler"}}));
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), 2);
    QVERIFY(waiting().isEmpty());
    QCOMPARE(m_rig->prompt.shown.size(), 2);
    QVERIFY(m_rig->prompt.shown.last().text.contains(QStringLiteral("RepliesPerNumberPerDay")));
}

void TestInboundPoll::stoppedDuringTheRequestIsNeverAnsweredAgain()
{
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    pollAndStopBeforeAnswering();
    // What a run leaves when it ends while the reply's request is out.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE PelloraJournal SET state = 'posting' WHERE kind = ?"),
                      {ServiceJournal::ReplyDue}));

    restart();
    poll();
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    QVERIFY(waiting().isEmpty());
    QCOMPARE(inbox().size(), 1);
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY2(m_rig->prompt.shown.first().text.contains(QStringLiteral("5321234567")),
             qPrintable(m_rig->prompt.shown.first().text));
    QVERIFY(m_rig->prompt.shown.first().text.contains(QStringLiteral("tekrar gönderilmeyecek")));
}

void TestInboundPoll::awaitingAnswerNoLongerDue_data()
{
    QTest::addColumn<QString>("change"); // what happens between the stop and the next run
    QTest::newRow("rowDeleted") << "rowDeleted";
    QTest::newRow("noGatewayUser") << "noGatewayUser";
}

void TestInboundPoll::awaitingAnswerNoLongerDue()
{
    QFETCH(QString, change);
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    pollAndStopBeforeAnswering();
    QCOMPARE(waiting().size(), 1);
    if (change == QLatin1String("rowDeleted"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_msgbox")));
    else
        m_rig->config.VantrelUserName.clear();

    restart();
    poll();
    QVERIFY(waiting().isEmpty());
    // Its answer was decided: none, also once everything is back.
    m_rig->config.VantrelUserName = ServiceJobRig::GatewayUser;
    setSettings(QStringLiteral("1"), QStringLiteral("1"));
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), 0);
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

void TestInboundPoll::roundAnswersOldestFirstWithinItsBound()
{
    const auto pollBounded = [this] { InboundPoll(*m_rig->context, Db::DbConnection(), 2).run(); };
    for (const char *text : {"bir", "iki", "üç"})
        m_rig->sim.queueInbound(InboundUser, Sender, QString::fromUtf8(text));
    pollBounded();
    QCOMPARE(inbox().size(), 3);
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 2);
    QCOMPARE(waiting().size(), 1);
    // The next round answers the one still waiting before the one that comes now.
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("dört"));
    pollBounded();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 4);
    QVERIFY(waiting().isEmpty());
    const auto order = m_rig->rows(QStringLiteral("SELECT m.msg FROM int_return r JOIN int_msgbox m ON m.id = r.g_id "
                                                  "ORDER BY r.id"));
    QCOMPARE(order, QList<Sql::Row>({{QStringLiteral("bir")}, {QStringLiteral("iki")}, {QStringLiteral("üç")},
                                     {QStringLiteral("dört")}}));
}

void TestInboundPoll::switchedOffIsOff_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("dgType");
    QTest::addColumn<int>("daysLater"); // when the service is switched on again
    QTest::newRow("serviceOffSameDay") << "0" << "1" << 0;
    QTest::newRow("modeOffSameDay") << "1" << "0" << 0;
    QTest::newRow("serviceOffNextDay") << "0" << "1" << 1;
    QTest::newRow("modeOffNextDay") << "1" << "0" << 1;
    QTest::newRow("noSettingsRowSameDay") << "none" << "" << 0;
}

void TestInboundPoll::switchedOffIsOff()
{
    QFETCH(QString, status);
    QFETCH(QString, dgType);
    QFETCH(int, daysLater);
    // A message stored but not yet answered when the user switches the service off.
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    pollAndStopBeforeAnswering();
    QCOMPARE(waiting().size(), 1);
    if (status == QLatin1String("none"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_Settings")));
    else
        setSettings(status, dgType);
    restart();
    poll();
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);
    QCOMPARE(waiting().size(), 1); // kept, not decided
    QVERIFY(m_rig->prompt.shown.isEmpty());

    // Switched on again: answered that day, never on a later one (the message stays stored).
    m_rig->clock.advanceSecs(daysLater * 24 * 3600);
    setSettings(QStringLiteral("1"), QStringLiteral("1"));
    poll();
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), daysLater == 0 ? 1 : 0);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), daysLater == 0 ? 1 : 0);
    QVERIFY(waiting().isEmpty());
    QCOMPARE(inbox().size(), 1);
    QCOMPARE(m_rig->prompt.shown.size(), daysLater == 0 ? 0 : 1);
    if (daysLater > 0)
        QVERIFY2(m_rig->prompt.shown.first().text.contains(QStringLiteral("cevaplanmadı")),
                 qPrintable(m_rig->prompt.shown.first().text));
}

void TestInboundPoll::roundEndsAtTheFirstUnknownOutcome()
{
    // Seven stored messages and a gateway that takes requests and never answers.
    for (int i = 0; i < 7; ++i)
        m_rig->sim.queueInbound(InboundUser, QStringLiteral("53212345%1").arg(i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("mesaj"));
    pollAndStopBeforeAnswering();
    QCOMPARE(waiting().size(), 7);
    m_rig->provider.timeoutMs = 300;
    restart();
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("delay"), QStringLiteral("600000"), 200, 0});
    const int inboundBefore = m_rig->requests(QStringLiteral("inbound"));
    poll();
    // One request of unknown fate ends the round: no further reply, no new listing.
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 1);
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), inboundBefore);
    QCOMPARE(waiting().size(), 6);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM GidenMesaj WHERE msgid = ''")).first().first().toInt(), 1);
    // The simulator still answers its control requests while the switch holds.
    m_rig->sim.clearSwitches();
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 7);
    QVERIFY(waiting().isEmpty());
}

void TestInboundPoll::waitingForTheGatewayIsAnsweredOnALaterDay()
{
    // Only messages held while the service was off lose their answer with the day;
    // one stored by a run that ended before answering is answered on a later day.
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("bir"));
    pollAndStopBeforeAnswering();
    QCOMPARE(waiting().size(), 1);
    m_rig->clock.advanceSecs(24 * 3600);
    restart();
    poll();
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321234567", "Teşekkürler"}}));
    QVERIFY(waiting().isEmpty());
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

// What one list can spool, the program reads back: a list the service sends
// takes at most HttpReplyLimits::LargeBody, and each message of it takes more room
// in the spool (its account, its moment, the names of its fields) than in the
// list, most of all where the messages are bare. A spool of the largest such list
// is within the spool's bound, and a spool is read back whole.
void TestInboundPoll::theLargestListsSpoolIsReadBack_data()
{
    QTest::addColumn<QString>("message"); // one message of the list, repeated
    QTest::newRow("bare msgbody elements") << "<msgbody/>";
    QTest::newRow("flat pairs") << "<msgbody>A</msgbody><gsmno>905321234567</gsmno>";
    QTest::newRow("the service's document")
        << "<message><id>7001</id><gsmno>905321234567</gsmno><msgbody>Merhaba, saat kaçta?</msgbody>"
           "<date>05.03.2024 14:23:02</date></message>";
    QTest::newRow("quotes and line breaks") << "<msgbody>\"\\\n\"\\\n\"\\\n\"\\\n</msgbody>";
}

void TestInboundPoll::theLargestListsSpoolIsReadBack()
{
    QFETCH(QString, message);
    constexpr int count = 20000;
    const QString reply = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><messages>")
                          + message.repeated(count) + QStringLiteral("</messages>");
    const InboundMessageList list = InboundMessageList::parse(reply);
    QVERIFY(list.wellFormed);
    QCOMPARE(list.messages.size(), count);
    // As the poll spools them: the account, the moment they came, the decision to answer.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59));
    QList<InboundSpool::Entry> entries;
    for (const InboundMessageList::Message &m : list.messages)
        entries.append({InboundUser, m.id, m.gsmno, m.msgbody, now, m.date, true});
    const InboundSpool spool(m_rig->files.inboundSpool());
    QVERIFY(spool.write(entries));
    const double perReplyByte = double(QFileInfo(spool.path()).size()) / double(reply.toUtf8().size());
    QVERIFY2(perReplyByte * double(HttpReplyLimits::LargeBody) <= double(InboundSpool::MaxFileBytes),
             qPrintable(QStringLiteral("%1 spool bytes per list byte").arg(perReplyByte)));
    QList<InboundSpool::Entry> read;
    QString error;
    QVERIFY2(spool.read(&read, &error), qPrintable(error));
    QCOMPARE(read.size(), count);
    QCOMPARE(read.last().msgbody, list.messages.last().msgbody);
}

QTEST_GUILESS_MAIN(TestInboundPoll)
// A reply that did not arrive whole: the next "REC READ" stores what it had
// listed, once. Without ids a message counts as stored when its sender and text
// were, as often as they were; the service's dates count for nothing, so one dated
// years back that this PC never stored is stored.
void TestInboundPoll::readListMakesGoodWhatALostReplyListed()
{
    const auto listed = [](const QString &gsmno, const QString &text, const QString &date) {
        return QStringLiteral("<message><gsmno>%1</gsmno><msgbody>%2</msgbody><date>%3</date></message>").arg(gsmno, text, date);
    };
    const QString first = m_rig->clock.now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("reply"),
                          QStringLiteral("<messages>%1</messages>").arg(listed(QStringLiteral("905321111111"), QStringLiteral("bir"), first)),
                          200, 1});
    poll();
    QCOMPARE(inbox().size(), 1);
    m_rig->clock.advanceSecs(10);
    const QString now = m_rig->clock.now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    const QString read = QStringLiteral("<messages>%1%2%3</messages>")
                             .arg(listed(QStringLiteral("905321111111"), QStringLiteral("bir"), first),
                                  listed(QStringLiteral("905322222222"), QStringLiteral("iki"), now),
                                  listed(QStringLiteral("905323333333"), QStringLiteral("eski"),
                                         QStringLiteral("01.01.2020 10:00:00")));
    m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("malformed"), QString(), 200, 1});
    m_rig->sim.addSwitch({QStringLiteral("inbound"), -1, QStringLiteral("reply"), read, 200, 1});
    poll();
    QCOMPARE(inbox(), QList<Sql::Row>({{QStringLiteral("905321111111"), QStringLiteral("bir")},
                                       {QStringLiteral("905322222222"), QStringLiteral("iki")},
                                       {QStringLiteral("905323333333"), QStringLiteral("eski")}}));
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{"5321111111", "Teşekkürler"},
                                               {"5322222222", "Teşekkürler"},
                                               {"5323333333", "Teşekkürler"}}));
    QStringList lists;
    for (const auto &e : m_rig->sim.log()) {
        if (e.service == QLatin1String("inbound"))
            lists << e.parsed.value(QStringLiteral("list")).toString();
    }
    QCOMPARE(lists, QStringList({"REC UNREAD", "REC UNREAD", "REC READ"}));
    // Settled: the next poll asks for the unread ones only.
    poll();
    QCOMPARE(m_rig->requests(QStringLiteral("inbound")), 4);
    QCOMPARE(inbox().size(), 3);
    const auto state = m_rig->rows(QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ?"),
                                   {ServiceJournal::InboundRecovery});
    QCOMPARE(state.size(), 1);
    QVERIFY2(state.first().first().toString().startsWith(QLatin1String("settled ")),
             qPrintable(state.first().first().toString()));
}

void TestInboundPoll::replyDecidedWhenStored_data()
{
    QTest::addColumn<QString>("modeAtStoring"); // dgType when the message comes
    QTest::addColumn<bool>("gatewayDown");      // the gateway cannot be reached then
    QTest::addColumn<QString>("modeLater");     // chosen and saved later that day
    QTest::addColumn<int>("replies");
    // Someone who wrote while replies were off never gets a late answer.
    QTest::newRow("noReplyThenFixed") << "0" << false << "1" << 0;
    QTest::newRow("noReplyThenKeywords") << "0" << false << "2" << 0;
    QTest::newRow("noReplyGatewayDownThenFixed") << "0" << true << "1" << 0;
    // A reply that was due and could not go still goes that day.
    QTest::newRow("fixedGatewayDown") << "1" << true << "1" << 1;
    QTest::newRow("fixedGatewayDownThenKeywords") << "1" << true << "2" << 1;
}

// "Merhaba" arrives; later the same day the user changes the reply mode.
void TestInboundPoll::replyDecidedWhenStored()
{
    QFETCH(QString, modeAtStoring);
    QFETCH(bool, gatewayDown);
    QFETCH(QString, modeLater);
    QFETCH(int, replies);
    // The keyword mode answers a number it does not know.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_parametre SET kb = '1', kb_returnmsg = "
                                                         "'Merhaba size de' WHERE Parametre = 'noprm'")));
    setSettings(QStringLiteral("1"), modeAtStoring);
    QTcpServer closed;
    if (gatewayDown) {
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        ProviderSettings unreachable = m_rig->provider;
        unreachable.plainGatewayUrl.setPort(closed.serverPort());
        closed.close();
        m_rig->gateway = std::make_unique<Pellora::Gateway>(unreachable, m_rig->buffers);
    }
    m_rig->clock.set(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    m_rig->sim.queueInbound(InboundUser, Sender, QStringLiteral("Merhaba"));
    poll();
    poll();
    QCOMPARE(inbox(), QList<Sql::Row>({{Sender, QStringLiteral("Merhaba")}}));
    QCOMPARE(m_rig->requests(QStringLiteral("gateway")), 0);

    m_rig->clock.advanceSecs(3 * 3600);
    m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
    setSettings(QStringLiteral("1"), modeLater);
    restart();
    poll();
    poll();
    QCOMPARE(m_rig->sentSms().size(), replies);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM int_return")).first().first().toInt(), replies);
    QVERIFY(waiting().isEmpty());
    // And nothing later either.
    m_rig->clock.advanceSecs(3600);
    poll();
    QCOMPARE(m_rig->sentSms().size(), replies);
}

#include "tst_inboundpoll.moc"
