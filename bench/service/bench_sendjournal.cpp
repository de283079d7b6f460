// Pellora's send journal beside data.mdb on the way of each send: a send kept
// before its request leaves (begin) and settled on its reply (settle), with the
// journal already holding 0 .. 20,000 sends (its bound), and a day of 5,000
// interactive replies into an empty journal. Peer in the same run: one line of
// the same size appended and synced, the least a send kept on disk can cost.
//
// Prints wall time per send (per day for the day) and the journal's bytes.
// Expected: the cost of a send does not grow with the journal (the 20,000 run
// within 3x the empty one, and within 3x the peer), and the day linear.
// The files go to a folder under the working directory (BENCH_DIR to choose
// another): a real disk, where syncing costs what it costs the user.
#include "service/sendjournal.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
              SendJournal::messageCheck(QStringLiteral("EVET")), text}}};
}

// `count` settled replies written as the journal keeps them, one line each.
void writeSettled(const QString &path, qsizetype count, const QDateTime &moment)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (qsizetype i = 0; i < count; ++i) {
        const SendJournal::Entry e = replyEntry(i, moment);
        const SendJournal::Subject &s = e.subjects.first();
        const QJsonObject subject{{QStringLiteral("kind"), s.kind},     {QStringLiteral("ref"), s.ref},
                                  {QStringLiteral("day"), s.day},       {QStringLiteral("number"), s.number},
                                  {QStringLiteral("check"), s.check},   {QStringLiteral("text"), s.text}};
        const QJsonObject line{{QStringLiteral("token"), e.token},
                               {QStringLiteral("state"), QStringLiteral("sent")},
                               {QStringLiteral("msgid"), QString::number(5000 + i)},
                               {QStringLiteral("what"), e.what},
                               {QStringLiteral("msgtype"), e.msgtype},
                               {QStringLiteral("msgbody"), e.msgbody},
                               {QStringLiteral("moment"), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                               {QStringLiteral("subjects"), QJsonArray{subject}}};
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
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
    writeSettled(path, held, start);
    SendJournal journal(path);
    journal.readFile();
    qsizetype i = held;
    for (auto _ : state) {
        const SendJournal::Entry e = replyEntry(i, start);
        if (!journal.begin(e) || !journal.settle(e.token, SendOutcome::Taken, QString::number(5000 + i)))
            state.SkipWithError("the journal refused a write");
        ++i;
    }
    state.counters["entries"] = double(journal.entries().size());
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

BENCHMARK(BM_SendJournalSend)->Arg(0)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SendJournalReplyDay)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendAndSyncPeer)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
