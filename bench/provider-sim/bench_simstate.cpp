// What a request costs the simulated provider with its state file, by what it
// holds: the demo state, and a package of 100,000 or 1,000,000 numbers. A
// read-only "REC READ" poll and a send of two texts (written to the journal and
// synced before its answer) through the real program, beside the same program
// holding the same package in memory only (no state file) as the peer.
//
// Expected: the poll with a state file within a few milliseconds of the peer's at
// every size, and the same at 1,000,000 numbers as with the demo state.
#include "core/net/httptransport.h"
#include "core/net/inboundservice.h"
#include "core/net/providersettings.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// One running simulator holding a package of `numbers` (0: the demo state only).
struct Running
{
    QTemporaryDir dir;
    QProcess process;
    QUrl base;
    double setupSeconds = 0;

    ~Running()
    {
        process.kill();
        process.waitForFinished();
    }
};

bool control(const QUrl &base, const QString &path, const QByteArray &json)
{
    QUrl u = base;
    u.setPath(path);
    HttpTransport t;
    t.setTimeoutMs(600000);
    return t.post(u, json, "application/json").status == 200;
}

Running *simulator(int numbers, bool stateFile)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Running>> running;
    if (const auto found = running.find({numbers, stateFile}); found != running.end())
        return found->second.get();
    // One at a time: the one measured before is ended, so it takes no memory or CPU meanwhile.
    running.clear();
    auto r = std::make_unique<Running>();
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo")};
    if (stateFile)
        arguments << QStringLiteral("--state") << r->dir.filePath(QStringLiteral("provider-sim-state.json"));
    r->process.start(QStringLiteral(PROVIDER_SIM_PROGRAM), arguments);
    r->process.waitForStarted();
    while (!r->process.canReadLine() && r->process.state() == QProcess::Running)
        r->process.waitForReadyRead(1000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(r->process.readLine()));
    if (!m.hasMatch())
        return nullptr;
    r->base = QUrl(m.captured(1));
    QElapsedTimer setup;
    setup.start();
    // Credit for every send the benchmark makes.
    if (!control(r->base, QStringLiteral("/_sim/account"),
                 R"({"kind":"gateway","userName":"demo-DEMO01","credit":2000000000})"))
        return nullptr;
    if (numbers > 0
        && !control(r->base, QStringLiteral("/_sim/package"),
                    R"({"account":"demo-DEMO01","sent":"2026-03-02T10:00:00","count":)" + QByteArray::number(numbers)
                        + R"(,"firstNumber":"5320000000","text":"Toplu"})"))
        return nullptr;
    r->setupSeconds = setup.elapsed() / 1000.0;
    return (running[{numbers, stateFile}] = std::move(r)).get();
}

void BM_ReadListPoll(benchmark::State &state)
{
    Running *sim = simulator(int(state.range(0)), state.range(1) != 0);
    if (!sim) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const InboundService service(ProviderSettings::forBaseUrl(sim->base));
    for (auto _ : state) {
        const InboundService::Reply r =
            service.requestList(QStringLiteral("demo"), QStringLiteral("demo123"), InboundService::ReadList);
        benchmark::DoNotOptimize(r.text.size());
    }
    state.counters["setup_s"] = sim->setupSeconds;
}

void BM_SendTwo(benchmark::State &state)
{
    Running *sim = simulator(int(state.range(0)), state.range(1) != 0);
    if (!sim) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    QUrl u = sim->base;
    u.setPath(QStringLiteral("/sms/com.vantrel"));
    const QByteArray body = "<MainmsgBody><UserName>demo-DEMO01</UserName><PassWord>demo123</PassWord>"
                            "<Action>1</Action><Messages>"
                            "<Message><Mesgbody>Yarin aciginiz</Mesgbody><Number>5321234563</Number></Message>"
                            "<Message><Mesgbody>Yarin aciginiz</Mesgbody><Number>5321234568</Number></Message>"
                            "</Messages><Originator>DEMO</Originator><SDate></SDate></MainmsgBody>";
    HttpTransport t;
    t.setTimeoutMs(600000);
    for (auto _ : state) {
        const HttpResult r = t.post(u, body, "text/xml; charset=utf-8");
        if (!r.body.startsWith("ID ")) {
            state.SkipWithError("the send was not taken");
            return;
        }
    }
}

// Arguments: numbers held; 1 = with a state file, 0 = in memory only (the peer).
void sizes(benchmark::internal::Benchmark *b)
{
    for (const int numbers : {0, 100000, 1000000}) {
        b->Args({numbers, 1});
        b->Args({numbers, 0});
    }
}

} // namespace

BENCHMARK(BM_ReadListPoll)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendTwo)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
