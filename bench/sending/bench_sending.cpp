// A result screen's way from typed text to package: placeholder expansion per
// recipient from in-memory contact rows, the message list with its kind and
// credit, and the package builder up to the Action 41 document. Baseline in the
// same run: the gateway protocol's bare build of the same (number, text) pairs.
//
// Prints wall time per run and the process's peak resident memory after each
// run. Goals: the pipeline within 3x the baseline, and the 1,000,000-recipient
// run at most 12x the 100,000 one.
#include "core/text/bufferpool.h"
#include "peakmemory.h"
#include "core/net/gatewayprotocol.h"
#include "core/text/placeholderexpansion.h"
#include "sms/messagelist.h"
#include "sms/smspackage.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>


using PeakMemory::peakMiB;

namespace {

const QStringList Columns = {"id", "GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail", "DGun",
                             "EvYil", "cf01", "cf02", "cf03", "cf04", "cf05", "cf06", "cf07", "cf08", "cf09",
                             "cf10", "resim", "RejectedNumber"};

QString numberFor(qsizetype i)
{
    return QStringLiteral("53%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
}

// 120 typed characters with four placeholders.
QString typedText()
{
    QString t = QStringLiteral("Sayın [##Ad##] [##Soyad##], [##DGun##] doğum gününüz kutlu olsun. "
                               "[##Unvan##] olarak size özel indirim kodunuz hazır: ");
    while (t.size() < 120)
        t += QLatin1Char('x');
    return t.left(120);
}

struct Contacts {
    QHash<QString, QVariantList> byNumber;
    Placeholders::ContactFieldSchema schema{Columns, {{"cf01", "Unvan", "Text"}}};
};

Contacts &contacts(qsizetype n)
{
    static Contacts c;
    for (qsizetype i = c.byNumber.size(); i < n; ++i) {
        QVariantList row(Columns.size());
        row[0] = i + 1;
        row[1] = numberFor(i);
        row[2] = QStringLiteral("Ayşe%1").arg(i % 1000);
        row[3] = QStringLiteral("Yılmaz");
        row[9] = QStringLiteral("05031980");
        row[11] = QStringLiteral("Dr.");
        c.byNumber.insert(numberFor(i), row);
    }
    return c;
}

SmsPackage::Request request()
{
    SmsPackage::Request r;
    r.userName = QStringLiteral("demo-DEMO01");
    r.password = QStringLiteral("demo123");
    r.originator = QStringLiteral("DEMO");
    r.kind = 1; // the long-message document, texts whole
    return r;
}

void BM_SendingPipeline(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    Contacts &c = contacts(n);
    const QString typed = typedText();
    QStringList numbers; // the sending page's recipients
    numbers.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        numbers.append(numberFor(i));
    qsizetype size = 0;
    for (auto _ : state) {
        MessageList list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QString &number = numbers.at(i);
            const auto it = c.byNumber.constFind(number);
            const Placeholders::ContactRowLookup lookup(c.schema, it == c.byNumber.constEnd() ? nullptr : &it.value());
            list.addToSMS(number, Placeholders::expand(typed, &lookup));
        }
        const auto p = SmsPackage::build(list, request());
        if (!p || p->action != GatewayProtocol::SendLongSms)
            state.SkipWithError("no Action 41 document");
        size = p ? p->document.size() : 0;
        benchmark::DoNotOptimize(p);
    }
    state.counters["chars"] = double(size);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_BareBuild(benchmark::State &state)
{
    const qsizetype n = state.range(0);
    Contacts &c = contacts(n);
    const QString typed = typedText();
    QList<GatewayProtocol::Message> pairs;
    pairs.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariantList &row = c.byNumber.value(numberFor(i));
        const Placeholders::ContactRowLookup lookup(c.schema, &row);
        pairs.append({Placeholders::expand(typed, &lookup), numberFor(i)});
    }
    BufferPool buffers;
    qsizetype size = 0;
    for (auto _ : state) {
        bool ok = false;
        const QString list = GatewayProtocol::messageList(buffers, pairs, &ok);
        const QString doc = GatewayProtocol::sendDocument(GatewayProtocol::SendLongSms, request().userName,
                                                          request().password, list, QStringLiteral("DEMO"), {});
        size = doc.size();
        benchmark::DoNotOptimize(doc.constData());
    }
    state.counters["chars"] = double(size);
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

BENCHMARK(BM_BareBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SendingPipeline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
