// How soon the real `pellora` ends after SIGTERM while it stores one poll that
// lists N messages (150,000 by default; `--messages N`), against the simulated
// provider on loopback: the signal sent as the list has come, and at moments
// after it (while the list is read, while it is stored in batches), each case
// on a fresh data folder; beside it the peer, the same program ended while idle.
// Prints milliseconds from the signal to the process's end, and the rows it had
// stored by then (the rest are read back at the next start).
#include "pelloraprocessfixture.h"
#include "support/childsignal.h"

#include "core/db/database.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {
int g_messages = 150000;
}

class BenchPelloraStop : public PelloraProcessFixture
{
    Q_OBJECT
private slots:
    void init() { setUpFolder(); }
    void cleanup() { tearDownFolder(); }
    void endUnderSigterm_data();
    void endUnderSigterm();

private:
    // SIGTERM to `service`; the ms until it has ended.
    static qint64 endOf(QProcess &service)
    {
        if (service.processId() <= 0)
            return -1;
        QSignalSpy finished(&service, &QProcess::finished);
        QElapsedTimer took;
        took.start();
        signalChild(service, SIGTERM);
        if (service.state() != QProcess::NotRunning && !finished.wait(120000))
            return -1;
        return took.elapsed();
    }
};

void BenchPelloraStop::endUnderSigterm_data()
{
    QTest::addColumn<int>("afterMs"); // after the list came; -1: idle (the peer)
    QTest::newRow("idle (peer)") << -1;
    for (int ms : {0, 250, 500, 1000, 1500, 2500, 4000})
        QTest::newRow(qPrintable(QStringLiteral("list came + %1 ms").arg(ms))) << ms;
}

void BenchPelloraStop::endUnderSigterm()
{
    QFETCH(int, afterMs);
    ProviderSimulator sim;
    prepareAccount(sim);
    QProcess service;
    QVERIFY(startFast(service, sim));
    QVERIFY(waitForPolls(sim, 2)); // the history is known, the program idle between polls
    if (afterMs < 0) {
        std::printf("%-24s end %6lld ms\n", QTest::currentDataTag(), endOf(service));
        return;
    }
    for (int i = 0; i < g_messages; ++i)
        sim.queueInbound(QStringLiteral("gelen"), QStringLiteral("90532%1").arg(i, 7, 10, QLatin1Char('0')),
                         QStringLiteral("mesaj %1").arg(i));
    const auto listed = [&] {
        for (const auto &e : sim.log()) {
            if (e.service == QLatin1String("inbound") && e.replyBody.contains(QLatin1String("mesaj 0<")))
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(listed, 120000));
    QTest::qWait(afterMs);
    const qint64 ended = endOf(service);
    std::printf("%-24s end %6lld ms, %d of %d stored\n", QTest::currentDataTag(), ended, count(QStringLiteral("int_msgbox")),
                g_messages);
}

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--messages" && i + 1 < argc)
            g_messages = QByteArray(argv[++i]).toInt();
        else
            args << QString::fromLocal8Bit(argv[i]);
    }
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchPelloraStop bench;
    QStringList testArgs{args.first(), QStringLiteral("-silent")};
    return QTest::qExec(&bench, testArgs);
}

#include "bench_pellorastop.moc"
