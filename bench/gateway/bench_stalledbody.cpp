// A 256 MiB body posted to a server that stops reading, over http and over https
// (a certificate of a CA made for the run), with a 4 s time-out: how far the
// resident memory rises above the body itself, and when the post ends.
//
// Expected: both end as the time-out about 4 s in, and the https rise stays
// within a few MiB of the http one (the body goes out as the connection,
// encrypted or not, takes it).
#include "peakmemory.h"
#include "core/net/httptransport.h"
#include "core/net/providersettings.h"
#include "support/stalledserver.h"
#include "support/testca.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr int TimeoutMs = 4000;

void BM_StalledBody(benchmark::State &state)
{
    const bool tls = state.range(0) != 0;
    const qsizetype bodyBytes = qsizetype(state.range(1)) << 20;
    TestCa ca;
    TestCa::Issued issued;
    if (tls) {
        if (!ca.create() || (issued = ca.issueLocalhost()).isNull()) {
            state.SkipWithError("openssl could not make the test certificates");
            return;
        }
    }
    // The server turns its own event loop: the post's loop is the client's alone.
    QThread serverThread;
    serverThread.start();
    auto *server = new StalledServer(issued);
    server->moveToThread(&serverThread);
    QUrl url;
    QMetaObject::invokeMethod(
        server, [&] { url = server->listen(QHostAddress::LocalHost) ? server->url() : QUrl(); },
        Qt::BlockingQueuedConnection);
    ProviderSettings settings = ProviderSettings::defaults();
    settings.timeoutMs = TimeoutMs;
    settings.extraCaCertificates = {ca.certificate()};
    const QByteArray body(bodyBytes, 'x');
    double rise = 0;
    qint64 endedMs = 0;
    QString outcome;
    for (auto _ : state) {
        PeakMemory::resetPeak();
        const double before = PeakMemory::peakMiB();
        QElapsedTimer clock;
        clock.start();
        const HttpResult r = HttpTransport(settings).post(url, body, QByteArrayLiteral("text/xml; charset=utf-8"));
        endedMs = clock.elapsed();
        rise = PeakMemory::peakMiB() - before;
        outcome = r.delivered ? QString::number(r.status) : r.error;
    }
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    state.SetLabel(QStringLiteral("%1: %2").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), outcome).toStdString());
    state.counters["rise_MiB"] = rise;
    state.counters["ended_ms"] = double(endedMs);
    state.counters["timeout_ms"] = double(TimeoutMs);
}

} // namespace

// {https?, body MiB}
BENCHMARK(BM_StalledBody)->Args({0, 256})->Args({1, 256})->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
