// The real program asked to end (SIGTERM, SIGHUP, SIGINT, or the status row's
// stop) at a random moment of each kind of long store: a poll's list, the
// read-back of a lost poll, the spool's flush and the making good of the send
// journal over a restored file. It ends at once, before it does more work (within
// a batch of what it was storing, no request after the stop, the rest neither
// stored nor spooled where the account's read list brings it back), and a
// restart then stores every message once and answers none twice, and makes every
// journal send good once.
#include "pelloraprocessfixture.h"
#include "support/childsignal.h"

#include "core/db/database.h"
#include "core/db/datafileidentity.h"
#include "core/db/sqlutil.h"
#include "provider-sim/siminbound.h"
#include "service/inboundpoll.h"
#include "service/inboundspool.h"
#include "service/sendjournal.h"
#include "service/servicefiles.h"
#include "support/seededrun.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {
constexpr int Patience = 120000;
const QString Account = QStringLiteral("gelen");

enum class Store { Poll, ReadBack, Spool, Journal };
const QStringList StoreNames{QStringLiteral("poll"), QStringLiteral("read-back"), QStringLiteral("spool"),
                             QStringLiteral("journal")};
enum class Stop { Term, Hup, Int, StatusRow };
const QStringList StopNames{QStringLiteral("SIGTERM"), QStringLiteral("SIGHUP"), QStringLiteral("SIGINT"),
                            QStringLiteral("status row")};
} // namespace

class TestPelloraStop : public PelloraProcessFixture
{
    Q_OBJECT
private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void aStopEndsEveryStoreAtOnceAndLosesNothing_data();
    void aStopEndsEveryStoreAtOnceAndLosesNothing();

private:
    // One case; false (with a failed check) when an invariant breaks.
    void runCase(Store store, Stop stop, int messages, bool withIds, bool answering, int stopAfter,
                 const QString &what);
    QHash<QString, int> answersByNumber(const ProviderSimulator &sim) const;
};

QHash<QString, int> TestPelloraStop::answersByNumber(const ProviderSimulator &sim) const
{
    QHash<QString, int> out;
    for (const auto &e : sim.log()) {
        // Every attempt counts, taken or not.
        if (e.service != QLatin1String("gateway"))
            continue;
        for (const QJsonValue &m : e.parsed.value(QLatin1String("messages")).toArray())
            ++out[m.toObject().value(QLatin1String("number")).toString().right(10)];
    }
    return out;
}

void TestPelloraStop::runCase(Store store, Stop stop, int messages, bool withIds, bool answering, int stopAfter,
                              const QString &what)
{
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.setLogLimit(100000);
    const QSqlDatabase db = Db::DbConnection();
    if (!answering)
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE int_Settings SET dgType = '0'")));
    const QString number = QStringLiteral("90532%1");
    const auto numberOf = [&](int i) { return number.arg(i, 7, 10, QLatin1Char('0')); };
    const auto textOf = [&](int i) { return QStringLiteral("mesaj %1").arg(i); };
    const QString table = store == Store::Journal ? QStringLiteral("GidenMesaj") : QStringLiteral("int_msgbox");

    if (store == Store::Spool) {
        // What an earlier run could not store: it waits in the spool, named for the file in place.
        const auto file = DataFileIdentity::ensure(db);
        QVERIFY(file);
        QList<InboundSpool::Entry> waiting;
        for (int i = 0; i < messages; ++i)
            waiting.append({Account, withIds ? QString::number(i + 1) : QString(), numberOf(i), textOf(i),
                            QDateTime(QDate(2026, 3, 2), QTime(9, 0)), QString(), answering});
        QVERIFY(InboundSpool(ServiceFiles{homePath()}.inboundSpool()).write(waiting, *file));
    } else if (store == Store::Journal) {
        // Sends the journal holds and the data file (a restored backup) does not.
        SendJournal journal(ServiceFiles{homePath()}.sendJournal());
        for (int i = 0; i < messages; ++i) {
            const QString token = QStringLiteral("jeton-%1").arg(i);
            QVERIFY(journal.begin({token, QStringLiteral("sending"), QString(), QStringLiteral("Ajanda hatırlatması"),
                                   QStringLiteral("Ajanda"), textOf(i),
                                   QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(i),
                                   {{SendJournal::Agenda, QString::number(100000 + i), QString(), numberOf(i).right(10),
                                     QString(), QString()}},
                                   QString()}));
            QVERIFY(journal.settle(token, SendOutcome::Taken, QString::number(500000 + i)));
        }
    } else {
        for (int i = 0; i < messages; ++i)
            sim.queueInbound(Account, numberOf(i), textOf(i));
    }
    if (store == Store::ReadBack) {
        // The first poll's reply never comes: its list is read back from "REC READ".
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
    }

    QProcess first;
    QSignalSpy finished(&first, &QProcess::finished);
    QVERIFY(startFast(first, sim, QStringLiteral("2026-03-02T10:00:00"), store == Store::ReadBack ? 3000 : 0));
    // The store has begun (its first rows are in, or its list has come): then on
    // to the moment drawn, `stopAfter` rows in.
    const auto begun = [&] {
        if (store == Store::Poll || store == Store::ReadBack) {
            for (const auto &e : sim.log()) {
                if (e.service == QLatin1String("inbound")
                    && e.parsed.value(QLatin1String("list")).toString()
                           == (store == Store::Poll ? QLatin1String("REC UNREAD") : QLatin1String("REC READ"))
                    && !e.replyBody.isEmpty())
                    return true;
            }
            return false;
        }
        return count(table) > 0;
    };
    QVERIFY2(QTest::qWaitFor(begun, Patience), qPrintable(what + notices()));
    int atStop = 0;
    QVERIFY2(QTest::qWaitFor([&] {
                 atStop = count(table);
                 return atStop >= stopAfter || first.state() == QProcess::NotRunning;
             }, Patience),
             qPrintable(what));
    const int requestsAtStop = int(sim.log().size());
    QVERIFY2(first.processId() > 0, qPrintable(what + QStringLiteral(": it ended by itself\n") + notices()));
    switch (stop) {
    case Stop::Term:
        signalChild(first, SIGTERM);
        break;
    case Stop::Hup:
        signalChild(first, SIGHUP);
        break;
    case Stop::Int:
        signalChild(first, SIGINT);
        break;
    case Stop::StatusRow:
        // Given once it is committed: the write may wait for the program's own.
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        atStop = count(table);
        break;
    }
    QVERIFY2(first.state() == QProcess::NotRunning || finished.wait(Patience), qPrintable(what));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QVERIFY(QTest::qWaitFor([&] { return !sim.busy(); }, 10000));
    const int atEnd = count(table);
    // It did no more work once told: at most the batch under way and one begun as
    // the stop came (a spool's message, a journal's send: one transaction each),
    // and no request after the one on its way.
    const int bound = store == Store::Poll || store == Store::ReadBack ? 2 * InboundPoll::BatchMessages : 2;
    QVERIFY2(atEnd <= atStop + bound, qPrintable(QStringLiteral("%1: %2 rows at the stop, %3 at the end")
                                                      .arg(what).arg(atStop).arg(atEnd)));
    QVERIFY2(sim.log().size() <= requestsAtStop + 1,
             qPrintable(QStringLiteral("%1: %2 requests at the stop, %3 at the end")
                            .arg(what).arg(requestsAtStop).arg(sim.log().size())));
    if (store == Store::Poll || store == Store::ReadBack)
        QVERIFY2(!QFileInfo::exists(ServiceFiles{homePath()}.inboundSpool()), qPrintable(what));
    const QHash<QString, int> answeredBefore = answersByNumber(sim);

    // Started again: everything comes in, once.
    if (stop == Stop::StatusRow)
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '1'")));
    QProcess second;
    QVERIFY(startFast(second, sim, QStringLiteral("2026-03-02T10:00:30")));
    QVERIFY2(QTest::qWaitFor([&] { return count(table) >= messages; }, Patience),
             qPrintable(QStringLiteral("%1: %2 of %3 rows\n%4").arg(what).arg(count(table)).arg(messages).arg(notices())));
    QVERIFY(waitForPolls(sim, 3));
    if (answering) // until every answer due has gone (50 a round)
        QVERIFY(QTest::qWaitFor([&] { return answersByNumber(sim).size() >= messages; }, Patience));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(second.waitForFinished(Patience));
    QVERIFY(QTest::qWaitFor([&] { return !sim.busy(); }, 10000));
    if (store == Store::Journal) {
        QCOMPARE(count(QStringLiteral("GidenMesaj")), messages);
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(DISTINCT sendid) FROM GidenMesaj"))->toInt(), messages);
        QCOMPARE(requests(sim, QStringLiteral("gateway")), 0); // nothing of it went again
        return;
    }
    QVERIFY2(count(table) == messages, qPrintable(QStringLiteral("%1: %2 rows").arg(what).arg(count(table))));
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(DISTINCT msg) FROM int_msgbox"))->toInt(), messages);
    const QHash<QString, int> answered = answersByNumber(sim);
    for (auto it = answered.cbegin(); it != answered.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1: %2 answered %3 times (%4 before the stop)")
                                                 .arg(what, it.key()).arg(it.value()).arg(answeredBefore.value(it.key()))));
    QCOMPARE(answered.size(), answering ? messages : 0);
}

void TestPelloraStop::aStopEndsEveryStoreAtOnceAndLosesNothing_data()
{
    QTest::addColumn<int>("store");
    for (int store = 0; store < StoreNames.size(); ++store)
        QTest::newRow(qPrintable(StoreNames.at(store))) << store;
}

// Each kind of store; each case draws the way it is asked to end, how many
// messages (or sends), whether they carry the service's ids, whether they are
// answered, and how far the store has come when the stop comes.
void TestPelloraStop::aStopEndsEveryStoreAtOnceAndLosesNothing()
{
    QFETCH(int, store);
    SeededRun run("PELLORA_STOP_SEED", "PELLORA_STOP_CASES", 2);
    const auto kind = Store(store);
    for (int i = 0; i < run.cases; ++i) {
        const auto stop = Stop(run.random.bounded(4));
        // Answered messages go 50 a round, a spool stores a message a transaction,
        // a journal makes good a send a transaction: fewer of them.
        const bool answering = kind != Store::Journal && run.random.bounded(2) == 1;
        const int messages = kind == Store::Journal ? 100 + run.random.bounded(200)
                             : answering || kind == Store::Spool ? 150 + run.random.bounded(300)
                                                                  : 3000 + run.random.bounded(20000);
        const bool withIds = run.random.bounded(2) == 1;
        const int stopAfter = run.random.bounded(messages / 2);
        const QString what = QStringLiteral("case %1: %2 of %3 (%4, %5), %6 after %7 rows")
                                 .arg(i)
                                 .arg(StoreNames.at(store))
                                 .arg(messages)
                                 .arg(withIds ? QStringLiteral("ids") : QStringLiteral("no ids"),
                                      answering ? QStringLiteral("answered") : QStringLiteral("not answered"),
                                      StopNames.at(int(stop)))
                                 .arg(stopAfter);
        qInfo().noquote() << what;
        QElapsedTimer took;
        took.start();
        runCase(kind, stop, messages, withIds, answering, stopAfter, what);
        qInfo("case %d took %lld ms", i, took.elapsed());
        if (QTest::currentTestFailed())
            return;
        cleanup();
        init();
    }
}

QTEST_MAIN(TestPelloraStop)
#include "tst_pellorastop.moc"
