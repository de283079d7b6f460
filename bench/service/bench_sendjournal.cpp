// Pellora's send journal beside data.mdb on the way of each send: a send kept
// before its request leaves (begin) and settled on its reply (settle), with the
// journal already holding 0, 20,000 and 800,000 sends (a big office's month),
// a day of 5,000 interactive replies into an empty journal, and a start over
// 20,000 and 800,000 sends (its time and the growth of peak resident memory).
// Peers in the same run: one line of the same size appended and synced, the
// least a send kept on disk can cost; the sqlite3 program checking the file.
//
// Prints wall time per send (per day for the day) and the journal's bytes.
// Expected: the cost of a send does not grow with the journal (the 800,000 run
// within 3x the empty one), the day linear, a start over 800,000 sends within a
// couple of seconds and some MB of memory, near the sqlite3 program's check.
// The files go to a folder under the working directory (BENCH_DIR to choose
// another): a real disk, where syncing costs what it costs the user.
#include "service/sendjournal.h"

#include "benchmain.h"
#include "journalfill.h"
#include "peakmemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString folderBase()
{
    const QString dir = qEnvironmentVariable("BENCH_DIR");
    return QDir(dir.isEmpty() ? QDir::currentPath() : dir).filePath(QStringLiteral("sendjournal-XXXXXX"));
}

// An interactive reply's send, as Pellora keeps it.
SendJournal::Entry replyEntry(qsizetype i, const QDateTime &moment)
{
    const QString number = QStringLiteral("9053%1").arg(i % 100000000, 8, 10, QLatin1Char('0'));
    const QString text = QStringLiteral("Mesajınız alındı, teşekkür ederiz. Kampanya kodunuz %1.").arg(i);
    return {QStringLiteral("token-%1").arg(i, 12, 10, QLatin1Char('0')),
            QString(),
            QString(),
            QStringLiteral("Otomatik cevap"),
            QStringLiteral("İnteraktif SMS Cevabı"),
            text,
            moment,
            {{SendJournal::Reply, QString::number(i + 1), moment.date().toString(Qt::ISODate), number,
              SendJournal::messageCheck(QStringLiteral("EVET")), text}},
            QStringLiteral("bench-file")};
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size();
}

void BM_SendJournalSend(benchmark::State &state)
{
    const qsizetype held = state.range(0);
    QTemporaryDir dir(folderBase());
    const QString path = SendJournal::fileIn(dir.path());
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    if (held > 0 && !FillSentJournal(path, held, [&](qsizetype i) { return replyEntry(i, start); }))
        state.SkipWithError("the journal could not be filled");
    SendJournal journal(path);
    journal.readFile();
    qsizetype i = held;
    for (auto _ : state) {
        const SendJournal::Entry e = replyEntry(i, start);
        if (!journal.begin(e) || !journal.settle(e.token, SendOutcome::Taken, QString::number(5000 + i)))
            state.SkipWithError("the journal refused a write");
        ++i;
    }
    state.counters["entries"] = double(i);
    state.counters["file_bytes"] = double(fileBytes(path));
}

void BM_SendJournalReplyDay(benchmark::State &state)
{
    const qsizetype sends = state.range(0);
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(folderBase());
        const QString path = SendJournal::fileIn(dir.path());
        SendJournal journal(path);
        const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
        state.ResumeTiming();
        for (qsizetype i = 0; i < sends; ++i) {
            const SendJournal::Entry e = replyEntry(i, start.addSecs(i));
            if (!journal.begin(e) || !journal.settle(e.token, SendOutcome::Taken, QString::number(5000 + i)))
                state.SkipWithError("the journal refused a write");
        }
        state.PauseTiming();
        bytes = fileBytes(path);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(bytes);
}

// A start over a journal of N sends: the file opened and checked (its pages
// read once by the check, none of its sends into memory), then one send kept.
// Peer: the sqlite3 program doing the same check and count on the same file.
void BM_SendJournalStart(benchmark::State &state)
{
    const qsizetype held = state.range(0);
    QTemporaryDir dir(folderBase());
    const QString path = SendJournal::fileIn(dir.path());
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    if (!FillSentJournal(path, held, [&](qsizetype i) { return replyEntry(i, start); }))
        state.SkipWithError("the journal could not be filled");
    double peak = 0;
    for (auto _ : state) {
        PeakMemory::resetPeak();
        const double before = PeakMemory::residentMiB();
        SendJournal journal(path);
        journal.readFile();
        const SendJournal::Entry e = replyEntry(held + 1, start);
        if (!journal.begin(e) || !journal.settle(e.token, SendOutcome::Refused, {}))
            state.SkipWithError("the journal refused a write");
        peak = std::max(peak, PeakMemory::peakMiB() - before);
    }
    state.counters["peak_rss_growth_MiB"] = peak;
    state.counters["file_MB"] = double(fileBytes(path)) / 1e6;
}

void BM_Sqlite3CliCheckPeer(benchmark::State &state)
{
    const qsizetype held = state.range(0);
    QTemporaryDir dir(folderBase());
    const QString path = SendJournal::fileIn(dir.path());
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    if (!FillSentJournal(path, held, [&](qsizetype i) { return replyEntry(i, start); }))
        state.SkipWithError("the journal could not be filled");
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA quick_check; SELECT sum(n) FROM send;")});
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
            state.SkipWithError("sqlite3 failed (is it installed?)");
    }
}

// The peer: a line of the size of a reply's entry, appended and synced twice
// (a send's begin and settle) to a file opened once.
void BM_AppendAndSyncPeer(benchmark::State &state)
{
    QTemporaryDir dir(folderBase());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("peer.jsonl")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const QByteArray line(420, 'x');
    for (auto _ : state) {
        for (int twice = 0; twice < 2; ++twice) {
            if (::write(fd, line.constData(), size_t(line.size())) != line.size() || ::fsync(fd) != 0)
                state.SkipWithError("append failed");
        }
    }
    ::close(fd);
}

} // namespace

BENCHMARK(BM_SendJournalSend)->Arg(0)->Arg(20000)->Arg(800000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SendJournalStart)->Arg(20000)->Arg(800000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CliCheckPeer)->Arg(20000)->Arg(800000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendJournalReplyDay)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAndSyncPeer)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
