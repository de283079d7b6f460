// The message list of sendsms for large baskets, against writing the same
// elements with QXmlStreamWriter alone into a pre-sized buffer.
//
// Prints wall time per build and the process's peak resident memory after each
// run. Expected: linear growth (the 1,000,000-row run at most 12x the 100,000
// one) and within 2x of the plain writer.
#include "peakmemory.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QXmlStreamWriter>


using PeakMemory::peakMiB;

namespace {

// Every text is exactly 150 characters: the numbered sentence is padded with 'x' and then cut, so
// only the code differs from row to row.
QString textFor(qsizetype i)
{
    QString t = QStringLiteral("Sayin musterimiz, kampanyamiz basladi; kod %1. ").arg(i);
    while (t.size() < 150)
        t += QLatin1Char('x');
    return t.left(150);
}

QString numberFor(qsizetype i)
{
    // This gives ten digits: i = 42 becomes "53" followed by "00000042".
    return QStringLiteral("53%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
}

// The basket is filled once before the loop, so each timed iteration measures only
// buildMessageList over the same rows.
void BM_GatewayMessageList(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    const ProviderSettings settings = ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
    BufferPool buffers;
    Gateway gw(settings, buffers);
    for (qsizetype i = 0; i < rows; ++i)
        gw.addtosmsbasket(textFor(i), numberFor(i));
    qsizetype size = 0;
    for (auto _ : state) {
        bool ok = false;
        const QString list = gw.buildMessageList(&ok);
        size = list.size();
        benchmark::DoNotOptimize(list.constData());
        // When the buffer pool refuses, ok stays false and the run is reported as an error rather
        // than as a time.
        if (!ok)
            state.SkipWithError("buffer pool refused");
    }
    // The counters show the size of the last built list and the peak resident memory after the
    // runs.
    state.counters["chars"] = double(size);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_PlainWriter(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    QList<GatewayProtocol::Message> messages;
    // The messages are built before the timed loop, so only the writer's work is measured.
    messages.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i)
        messages.append({textFor(i), numberFor(i)});
    qsizetype size = 0;
    for (auto _ : state) {
        QString out;
        // Reserving rows * 210 characters, 21,000,000 for 100,000 rows, gives the output string
        // its capacity before writing begins.
        out.reserve(rows * 210);
        QXmlStreamWriter w(&out);
        for (const auto &m : std::as_const(messages)) {
            w.writeStartElement(QLatin1String("Message"));
            w.writeTextElement(QLatin1String("Mesgbody"), m.text);
            w.writeTextElement(QLatin1String("Number"), m.number);
            w.writeEndElement();
        }
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["chars"] = double(size);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_FillBasket(benchmark::State &state)
{
    const qsizetype rows = state.range(0);
    QStringList texts, numbers;
    for (qsizetype i = 0; i < rows; ++i) {
        texts << textFor(i);
        numbers << numberFor(i);
    }
    for (auto _ : state) {
        // Settings, pool and gateway are made inside the loop, so every iteration starts from an
        // empty basket.
        const ProviderSettings settings = ProviderSettings::forBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        BufferPool buffers;
        Gateway gw(settings, buffers);
        for (qsizetype i = 0; i < rows; ++i)
            gw.addtosmsbasket(texts.at(i), numbers.at(i));
        benchmark::DoNotOptimize(gw.SmsBasket().totalCount());
    }
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

// Each benchmark runs at 100,000 and 1,000,000 rows with a fixed iteration count, which keeps the
// 1,000,000-row runs short.
BENCHMARK(BM_GatewayMessageList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainWriter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillBasket)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // The Qt application must exist before the registered benchmarks run.
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
