// Two PCs, each with its own data folder and its own real `pellora`, polling one
// inbound account of the simulated service. The service keeps no state per reader:
// what one PC's "REC UNREAD" read is read for the other too. What must hold: a
// second Pellora on the account is seen and said (notices.log, data.mdb), no
// message is answered by both once it is seen, a lost poll's messages on such an
// account are stored and said but not answered, and a PC alone on its account is
// never taken for a shared one, whatever restores, lost polls and history it met.
#include "pelloraprocessfixture.h"

#include "core/db/database.h"
#include "core/db/sharedaccount.h"
#include "core/db/sqlutil.h"
#include "provider-sim/siminbound.h"
#include "support/childsignal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
const QString Account = QStringLiteral("gelen");
// A hang guard for each wait for a sign, never a time a case should take.
constexpr int Patience = 600000;
// Every request of both PCs is counted: the log keeps them all.
constexpr int LogEntries = 1000000;

// The numbers each reply went to, as often as it went.
QStringList answered(const ProviderSimulator &sim)
{
    QStringList out;
    for (const auto &e : sim.log()) {
        if (e.service == QLatin1String("gateway") && e.parsed.contains(QStringLiteral("messages"))) {
            for (const auto &m : e.parsed.value(QStringLiteral("messages")).toArray())
                out << m.toObject().value(QStringLiteral("number")).toString().right(10);
        }
    }
    out.sort();
    return out;
}
} // namespace

class TestSecondPc : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bothRunningAreSeenAndNoneAnsweredTwice();
    void lostPollWhileTheOtherRan_data();
    void lostPollWhileTheOtherRan();
    void alonePcIsNeverTakenForShared_data();
    void alonePcIsNeverTakenForShared();

private:
    // The second PC: its own folder and data file (another identity), the same account.
    QString secondHome() const { return m_second->path(); }
    bool startSecond(QProcess &service, const ProviderSimulator &sim)
    {
        return startFast(service, sim, {}, 0,
                         {QStringLiteral("/usr/bin/env"), QStringLiteral("TEXTORIA_HOME=") + secondHome(),
                          QStringLiteral("XDG_CONFIG_HOME=") + m_secondConfig->path()});
    }
    void stop(QProcess &service, const QString &home)
    {
        QSignalSpy finished(&service, &QProcess::finished);
        QVERIFY(withFile(home, [](const QSqlDatabase &db) {
            return Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '0'"));
        }));
        QVERIFY(finished.wait(Patience));
    }
    // Runs `use` on the data file of the folder `home` (this PC's own connection for the first).
    bool withFile(const QString &home, const std::function<bool(const QSqlDatabase &)> &use)
    {
        if (home == homePath())
            return Db::OpenDatabase() && use(Db::DbConnection());
        return onDataFileIn(home, use);
    }
    // The account, and the second PC's folder made from this one's.
    void prepareTwoPcs(ProviderSimulator &sim)
    {
        prepareAccount(sim);
        sim.setLogLimit(LogEntries);
        QVERIFY(copyAsAnotherPc(secondHome()));
    }
    QStringList inbox(const QString &home)
    {
        QStringList out;
        withFile(home, [&](const QSqlDatabase &db) {
            const auto rows = Sql::rows(db, QStringLiteral("SELECT gsmno FROM int_msgbox ORDER BY gsmno"));
            for (const Sql::Row &r : rows.value_or(QList<Sql::Row>()))
                out << r.value(0).toString().right(10);
            return true;
        });
        return out;
    }
    SharedAccount::State shared(const QString &home)
    {
        SharedAccount::State s;
        withFile(home, [&](const QSqlDatabase &db) {
            const auto state = SharedAccount::load(db, Account);
            if (state)
                s = *state;
            return bool(state);
        });
        return s;
    }
    // Where the account's polls stand on the PC of `home` ("settled …", "lost …").
    QString pollsOf(const QString &home)
    {
        QString state;
        withFile(home, [&](const QSqlDatabase &db) {
            const auto v = Sql::scalar(db, QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = 'inbound-state' "
                                                          "ORDER BY id DESC LIMIT 1"));
            state = v ? v->toString() : QString();
            return bool(v);
        });
        return state;
    }
    static QString noticesOf(const QString &home)
    {
        QFile log(QDir(home).filePath(QStringLiteral("notices.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    // The service's next unread list is lost on its way (and so is everything
    // after it while `untilOff`).
    static void losePolls(ProviderSimulator &sim, bool untilOff)
    {
        sim.addSwitch({QStringLiteral("inbound"), untilOff ? -1 : SimInbound::UnreadAction, QStringLiteral("drop"), {},
                       200, untilOff ? 0 : 1});
    }
    // One PC alone reads `number`'s message: stored and answered there.
    void readBy(ProviderSimulator &sim, const QString &home, const QString &number)
    {
        sim.queueInbound(Account, QStringLiteral("90") + number, QStringLiteral("mesaj ") + number);
        QTRY_VERIFY_WITH_TIMEOUT(inbox(home).contains(number) && answered(sim).contains(number), Patience);
    }
    // Both PCs started and each has taken the account's history.
    void startBoth(ProviderSimulator &sim, QProcess &first, QProcess &second)
    {
        QVERIFY(startFast(first, sim));
        QVERIFY(waitForPolls(sim, 2));
        QVERIFY(startSecond(second, sim));
        QVERIFY(waitForPolls(sim, 4));
    }
    // Each PC sees the other: each reads a message while the other is stopped, and
    // the other's start finds it in the read list.
    void seeEachOther(ProviderSimulator &sim, QProcess &first, QProcess &second);

    std::unique_ptr<QTemporaryDir> m_second, m_secondConfig;
};

void TestSecondPc::init()
{
    setUpFolder();
    m_second = std::make_unique<QTemporaryDir>();
    m_secondConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(m_second->isValid() && m_secondConfig->isValid());
}

void TestSecondPc::cleanup()
{
    m_second.reset();
    m_secondConfig.reset();
    tearDownFolder();
}

void TestSecondPc::seeEachOther(ProviderSimulator &sim, QProcess &first, QProcess &second)
{
    Q_UNUSED(first);
    Q_UNUSED(second);
    // Messages come one by one, each read by whichever PC polls first, until each
    // PC's look at the read list (every few hundred polls) has found what the other read.
    const QStringList before = answered(sim);
    QStringList numbers;
    while (!shared(homePath()).active || !shared(secondHome()).active) {
        QVERIFY2(numbers.size() < 2000, "the PCs never saw each other");
        const QString number = QStringLiteral("532%1").arg(numbers.size(), 7, 10, QLatin1Char('0'));
        numbers << number;
        sim.queueInbound(Account, QStringLiteral("90") + number, QStringLiteral("mesaj ") + number);
        QTRY_VERIFY_WITH_TIMEOUT(answered(sim).contains(number), Patience);
    }
    // Each was answered once, by the PC that read it.
    QStringList went = answered(sim);
    for (const QString &n : before)
        went.removeOne(n);
    QCOMPARE(went, numbers);
    for (const QString &home : {homePath(), secondHome()})
        QVERIFY2(noticesOf(home).contains(QStringLiteral("başka bir bilgisayardaki Pellora da okuyor")),
                 qPrintable(noticesOf(home)));
    qInfo().noquote() << QStringLiteral("the PCs saw each other after %1 messages").arg(numbers.size());
}

// Both PCs see each other; then, both running, messages come and polls are lost on
// either PC: each message is stored where it was read (a lost one from the read
// list, said and not answered), never answered twice, and what the other read
// reaches each PC by its checks while it runs.
void TestSecondPc::bothRunningAreSeenAndNoneAnsweredTwice()
{
    ProviderSimulator sim;
    prepareTwoPcs(sim);
    if (QTest::currentTestFailed())
        return;
    QProcess first, second;
    startBoth(sim, first, second);
    seeEachOther(sim, first, second);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = answered(sim);

    QStringList numbers;
    for (int i = 0; i < 6; ++i) {
        const QString number = QStringLiteral("53211111%1").arg(i, 2, 10, QLatin1Char('0'));
        numbers << number;
        if (i % 2 == 0)
            losePolls(sim, false); // whichever PC polls next loses it
        sim.queueInbound(Account, QStringLiteral("90") + number, QStringLiteral("mesaj %1").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(inbox(homePath()).contains(number) || inbox(secondHome()).contains(number), Patience);
    }
    // Each PC's checks bring what the other read (every few hundred polls).
    for (const QString &number : std::as_const(numbers)) {
        QTRY_VERIFY_WITH_TIMEOUT(inbox(homePath()).contains(number), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(inbox(secondHome()).contains(number), Patience);
    }
    stop(first, homePath());
    stop(second, secondHome());
    QStringList went = answered(sim);
    for (const QString &n : before)
        went.removeOne(n);
    for (const QString &number : std::as_const(numbers))
        QVERIFY2(went.count(number) <= 1, qPrintable(QStringLiteral("%1 answered %2 times").arg(number).arg(went.count(number))));
    // A lost poll's messages were said, with their count, as stored and not answered.
    QVERIFY2((noticesOf(homePath()) + noticesOf(secondHome())).contains(QStringLiteral("otomatik cevaplanmadı")),
             qPrintable(noticesOf(homePath()) + noticesOf(secondHome())));
    // Each inbox holds each message once.
    for (const QString &home : {homePath(), secondHome()}) {
        const QStringList in = inbox(home);
        for (const QString &number : std::as_const(numbers))
            QCOMPARE(in.count(number), qsizetype(1));
    }
    qInfo().noquote() << QStringLiteral("both running: %1 messages, %2 answers, %3 unanswered")
                             .arg(numbers.size())
                             .arg(went.size())
                             .arg(numbers.size() - went.size());
}

void TestSecondPc::lostPollWhileTheOtherRan_data()
{
    QTest::addColumn<bool>("seenBefore"); // the PCs had seen each other before
    QTest::addRow("seenBefore") << true;
    QTest::addRow("neverSeen") << false;
}

// PC1's poll is lost and PC1 is switched off; PC2 stores and answers two messages;
// PC1 starts again. Once the account was seen shared (both running), PC1 stores what its read list
// holds (its own lost message and PC2's two) and answers none of them, said with
// their count. Before that nothing tells PC2's reads from PC1's lost poll (a known
// limit): PC1 answers them; the PCs see each other once both run again.
void TestSecondPc::lostPollWhileTheOtherRan()
{
    QFETCH(bool, seenBefore);
    ProviderSimulator sim;
    prepareTwoPcs(sim);
    if (QTest::currentTestFailed())
        return;
    QProcess first, second;
    startBoth(sim, first, second);
    if (seenBefore)
        seeEachOther(sim, first, second);
    if (QTest::currentTestFailed())
        return;
    stop(second, secondHome());
    const QStringList before = answered(sim);

    // PC1's poll is lost, and so is every request after it until PC1 is off.
    losePolls(sim, true);
    sim.queueInbound(Account, QStringLiteral("905323000000"), QStringLiteral("kayıp"));
    QVERIFY(waitForPolls(sim, 3));
    QVERIFY(killAndSettle(first, sim));
    sim.clearSwitches();
    QVERIFY(!inbox(homePath()).contains(QStringLiteral("5323000000")));
    // PC2 alone: two messages stored and answered there.
    QVERIFY(startSecond(second, sim));
    readBy(sim, secondHome(), QStringLiteral("5323000001"));
    readBy(sim, secondHome(), QStringLiteral("5323000002"));
    stop(second, secondHome());
    // PC1 again: its read-back holds its own lost message and PC2's two.
    QVERIFY(startFast(first, sim));
    const QStringList all{QStringLiteral("5323000000"), QStringLiteral("5323000001"), QStringLiteral("5323000002")};
    for (const QString &number : all)
        QTRY_VERIFY_WITH_TIMEOUT(inbox(homePath()).contains(number), Patience);
    QVERIFY(waitForPolls(sim, 3));
    stop(first, homePath());
    QStringList went = answered(sim);
    for (const QString &n : before)
        went.removeOne(n);
    if (seenBefore) {
        // PC2's two answered by PC2 alone; PC1's own lost one not answered, said.
        QCOMPARE(went, QStringList({QStringLiteral("5323000001"), QStringLiteral("5323000002")}));
        QVERIFY2(noticesOf(homePath()).contains(QStringLiteral("mesaj geri alınıp kaydedildi, ancak otomatik "
                                                               "cevaplanmadı")),
                 qPrintable(noticesOf(homePath())));
    } else {
        // The known limit: PC1 cannot tell them apart and answers all three.
        QVERIFY(went.contains(QStringLiteral("5323000000")));
        QVERIFY(!shared(homePath()).seen);
        qInfo().noquote() << QStringLiteral("never seen shared: answers after PC1's return: %1").arg(went.join(u' '));
        // Both running again (each past its first tick, where a poll its last run
        // left unsettled is read back: that too cannot tell), each sees the other, said.
        QVERIFY(startFast(first, sim));
        QVERIFY(startSecond(second, sim));
        for (const QString &home : {homePath(), secondHome()})
            QTRY_VERIFY_WITH_TIMEOUT(pollsOf(home).startsWith(QLatin1String("settled")), Patience);
        seeEachOther(sim, first, second);
        QVERIFY(inbox(secondHome()).contains(QStringLiteral("5323000000")));
        stop(first, homePath());
        stop(second, secondHome());
    }
    // Each message stored once on each PC.
    for (const QString &home : {homePath(), secondHome()}) {
        const QStringList in = inbox(home);
        for (const QString &n : all)
            QVERIFY2(in.count(n) <= 1, qPrintable(n));
    }
}

void TestSecondPc::alonePcIsNeverTakenForShared_data()
{
    QTest::addColumn<int>("readBefore");      // messages the account read before this PC's first poll
    QTest::addColumn<bool>("restored");        // an older backup of data.mdb restored
    QTest::addColumn<bool>("marksLost");       // ... and the marks beside it deleted
    QTest::addColumn<bool>("killedOverLoss");  // switched off with a poll lost
    QTest::addRow("historyThenLostPoll") << 5 << false << false << false;
    QTest::addRow("killedOverALostPoll") << 0 << false << false << true;
    QTest::addRow("restoredThenLostPoll") << 0 << true << false << false;
    QTest::addRow("restoredMarksLostKilledOverLoss") << 3 << true << true << true;
}

// One PC alone on its account, through restarts (each start looks at the read
// list), restores, lost polls and a history: never said to share it, and every
// message answered once.
void TestSecondPc::alonePcIsNeverTakenForShared()
{
    QFETCH(int, readBefore);
    QFETCH(bool, restored);
    QFETCH(bool, marksLost);
    QFETCH(bool, killedOverLoss);
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.setLogLimit(LogEntries);
    for (int i = 0; i < readBefore; ++i)
        sim.queueInbound(Account, QStringLiteral("9053290000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("eski"));
    if (readBefore > 0)
        QVERIFY(readOut(sim));
    QProcess service;
    QVERIFY(startFast(service, sim));
    readBy(sim, homePath(), QStringLiteral("5324000000"));
    const QString backup = QDir(homePath()).filePath(QStringLiteral("yedek.mdb"));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
    readBy(sim, homePath(), QStringLiteral("5324000001"));
    stop(service, homePath());
    // A restart: the read list looked at, over what was read before and since.
    QVERIFY(startFast(service, sim));
    readBy(sim, homePath(), QStringLiteral("5324000002"));
    stop(service, homePath());
    QStringList numbers{QStringLiteral("5324000000"), QStringLiteral("5324000001"), QStringLiteral("5324000002")};
    if (restored) {
        Db::CloseDatabase();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(QDir(homePath()).filePath(QStringLiteral("data.mdb")) + suffix);
        QVERIFY(QFile::copy(backup, QDir(homePath()).filePath(QStringLiteral("data.mdb"))));
        QFile::setPermissions(QDir(homePath()).filePath(QStringLiteral("data.mdb")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Db::adoptReplacedFile();
        QVERIFY(Db::OpenDatabase());
        if (marksLost)
            QVERIFY(QFile::remove(QDir(homePath()).filePath(QStringLiteral("pellora-inbound.marks"))));
    }
    // A poll lost over a new message.
    const QString lost = QStringLiteral("5324000003");
    numbers << lost;
    QVERIFY(startFast(service, sim));
    QVERIFY(waitForPolls(sim, 2));
    losePolls(sim, killedOverLoss);
    sim.queueInbound(Account, QStringLiteral("90") + lost, QStringLiteral("kayıp"));
    if (killedOverLoss) {
        QVERIFY(waitForPolls(sim, 3));
        QVERIFY(killAndSettle(service, sim));
        sim.clearSwitches();
        QVERIFY(startFast(service, sim));
    }
    // Its answer went, or a kill caught it on its way: then it is of unknown outcome,
    // said and never posted again (either way answered at most once).
    const auto answeredOrInFlight = [&] {
        const QString said = noticesOf(homePath());
        return answered(sim).contains(lost)
               || (said.contains(QStringLiteral("Otomatik cevap gönderilirken program durdu")) && said.contains(lost));
    };
    QTRY_VERIFY_WITH_TIMEOUT(answeredOrInFlight(), Patience);
    stop(service, homePath());
    // Two more starts, each looking at the read list.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(startFast(service, sim));
        readBy(sim, homePath(), QStringLiteral("532400001%1").arg(run));
        numbers << QStringLiteral("532400001%1").arg(run);
        QVERIFY(waitForPolls(sim, 3));
        stop(service, homePath());
    }
    const SharedAccount::State state = shared(homePath());
    QVERIFY2(!state.seen, qPrintable(SharedAccount::stateText(state) + QLatin1Char('\n') + notices()));
    QVERIFY2(!notices().contains(QStringLiteral("başka bir bilgisayardaki Pellora")), qPrintable(notices()));
    numbers.sort();
    QCOMPARE(answered(sim), numbers);
}

QTEST_GUILESS_MAIN(TestSecondPc)
#include "tst_secondpc.moc"
