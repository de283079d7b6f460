// The MMS client's reading of a 100,000-number getReportDetails reply, against a
// bare QXmlStreamReader pass over the same envelope and inner document; and the
// report page from the button to the filled number list and counters, the reply
// coming from the simulated provider on loopback.
//
// Expected: reading at most 1.5x the bare pass (the ratio is printed at the
// end, from the fastest run of each); the page under 1 s.
#include "controls/tavxpbutton.h"
#include "mms/mmsclient.h"
#include "mms/mmsreportpage.h"
#include "provider-sim/providersimulator.h"
#include "provider-sim/simmms.h"
#include "standins/standincontext.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>

namespace {
// Each benchmark checks its result against this count, and the summary line prints it.
constexpr int Numbers = 100000;

QString numberAt(int i)
{
    // "53" followed by i padded with zeros to eight digits, e.g. i = 42 gives "5300000042", so
    // every index below 10^8 gets its own number.
    return QStringLiteral("53%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The reply as the simulator writes it: the inner document escaped into the result.
QByteArray bigReply()
{
    // The inner document is written to a string first and then handed to writeTextElement, which
    // escapes its markup ("<" becomes "&lt;"). A reader must therefore take the result's text and
    // parse it a second time.
    QString inner;
    QXmlStreamWriter in(&inner);
    in.writeStartElement(QStringLiteral("ReportDetails"));
    in.writeTextElement(QStringLiteral("Status"), QStringLiteral("00"));
    in.writeStartElement(QStringLiteral("ReturnData"));
    for (int i = 0; i < Numbers; ++i) {
        in.writeStartElement(QStringLiteral("Report"));
        in.writeTextElement(QStringLiteral("GSMNo"), numberAt(i));
        // Every seventh report (i = 6, 13, 20, ...) gets status "1" and the rest get "0", so the
        // reply holds two kinds of entry.
        in.writeTextElement(QStringLiteral("Status"), i % 7 == 6 ? QStringLiteral("1") : QStringLiteral("0"));
        in.writeEndElement();
    }
    in.writeEndElement();
    in.writeEndElement();
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("soap:Envelope"));
    w.writeAttribute(QStringLiteral("xmlns:soap"), QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"));
    w.writeStartElement(QStringLiteral("soap:Body"));
    w.writeStartElement(QStringLiteral("getReportDetailsResponse"));
    w.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://127.0.0.1/mms/"));
    w.writeTextElement(QStringLiteral("getReportDetailsResult"), inner);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    // The writers never call writeStartDocument, so the XML declaration is prefixed by hand before
    // the UTF-8 bytes.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + out.toUtf8();
}

const QByteArray &reply()
{
    // Built once on the first call and reused afterwards. That first call falls inside the first
    // timed iteration, but only the fastest iteration feeds the summary ratio.
    static const QByteArray r = bigReply();
    return r;
}

// The fastest iteration of each reader in ms. The maximum double means "never ran", and main
// prints the ratio only when both have dropped below it.
double g_bestBare = std::numeric_limits<double>::max();
double g_bestClient = std::numeric_limits<double>::max();

void BM_BareReaderPass(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The outer document to its end, taking the result's text ...
        QXmlStreamReader outer(reply());
        QString inner;
        while (!outer.atEnd()) {
            // readElementText returns the unescaped inner document; scanning continues to the end
            // so the whole outer document is paid for.
            if (outer.readNext() == QXmlStreamReader::StartElement && outer.name() == u"getReportDetailsResult")
                inner = outer.readElementText();
        }
        // ... then the inner document to its end.
        QXmlStreamReader r(inner);
        // The token count is passed to DoNotOptimize so the compiler cannot drop the read loop.
        qint64 tokens = 0;
        while (!r.atEnd()) {
            r.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        g_bestBare = std::min(g_bestBare, t.nsecsElapsed() / 1e6);
    }
}

void BM_ClientReadReply(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const MmsOutcome o = MmsClient::readReply(MmsClient::Operation::GetReportDetails, reply());
        // A reply read to any other count marks the run as failed instead of reporting a
        // misleading time.
        if (o.numbers.size() != Numbers)
            state.SkipWithError("wrong number count");
        benchmark::DoNotOptimize(o.numbers.size());
        g_bestClient = std::min(g_bestClient, t.nsecsElapsed() / 1e6);
    }
}

void BM_ReportPageFill(benchmark::State &state)
{
    ProviderSimulator sim;
    if (!sim.start(0)) {
        state.SkipWithError("simulator");
        return;
    }
    SimMms::Packet big;
    big.id = QStringLiteral("M9000");
    big.userName = QStringLiteral("demo");
    big.date = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    big.subject = QStringLiteral("Yüz bin");
    // The provider's packet carries all Numbers numbers, so the page's request gets a reply of the
    // same size as the reader benchmarks.
    for (int i = 0; i < Numbers; ++i)
        big.numbers << numberAt(i);
    sim.service<SimMms>()->addPacket(big);

    StandInContext standIn(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    standIn.logIn();
    standIn.useProvider(sim.baseUrl());

    for (auto _ : state) {
        // Building the page, loading it and clicking TavXpButton9 stay outside the measured time;
        // only TavXpButton1's click up to the filled list is timed.
        state.PauseTiming();
        frmMMSREport page(standIn.ctx);
        page.load();
        emit page.findChild<TavXpButton *>(QStringLiteral("TavXpButton9"))->Click();
        state.ResumeTiming();
        emit page.findChild<TavXpButton *>(QStringLiteral("TavXpButton1"))->Click();
        state.PauseTiming();
        // The check runs untimed: the tree must hold Numbers rows and Text1 must show that count
        // as text.
        if (page.findChild<QTreeWidget *>(QStringLiteral("lw1"))->topLevelItemCount() != Numbers
            || page.findChild<QLineEdit *>(QStringLiteral("Text1"))->text() != QString::number(Numbers))
            state.SkipWithError("list not filled");
        state.ResumeTiming();
    }
}
} // namespace

// Iteration counts are fixed, seven for each reader and three for the slower page fill.
BENCHMARK(BM_BareReaderPass)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ClientReadReply)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ReportPageFill)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Offscreen is only the default, so the widgets can run without a display; a platform the user
    // sets is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Debug output from the textoria categories is switched off so that logging does not add to
    // the measured times.
    QLoggingCategory::setFilterRules(QStringLiteral("textoria.*.debug=false"));
    runRegisteredBenchmarks(argc, argv);
    // The ratio is client over bare, e.g. 30 ms against 20 ms gives 1.50, exactly the goal's
    // limit.
    if (g_bestBare < std::numeric_limits<double>::max() && g_bestClient < std::numeric_limits<double>::max())
        std::printf("reply of %d numbers, %.1f MB: bare pass %.1f ms, client %.1f ms, ratio %.2f (goal <= 1.5)\n", Numbers,
                    reply().size() / 1e6, g_bestBare, g_bestClient, g_bestClient / g_bestBare);
    return 0;
}
