#include "reports/printqueue.h"

#include <QFile>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>

#include <cups/cups.h>

namespace PrintQueue {

namespace {

// The key under which Qt's CUPS print engine keeps the job options a print
// dialog chose (name, value, name, value, ...).
constexpr auto CupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The state of job `id` of ours on `queue`; completed when the queue no longer
// lists it (a queue that keeps no history forgets a job once printed).
ipp_jstate_t jobState(const char *queue, int id)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 1, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_COMPLETED;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id == id)
            state = jobs[i].state;
    }
    cupsFreeJobs(count, jobs);
    return state;
}

// Cancels job `id` on `queue` through a connection of its own: the default one
// may be in the middle of sending the job's document.
void cancelJob(const char *queue, int id)
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    cupsCancelJob2(http ? http : CUPS_HTTP_DEFAULT, queue, id, 0);
    if (http)
        httpClose(http);
}

// Whether the queue's printer is stopped (disabled): its jobs wait.
bool printerStopped(const QByteArray &queue)
{
    const int slash = queue.indexOf('/');
    const QByteArray name = slash < 0 ? queue : queue.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : queue.mid(slash + 1);
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                         instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return false;
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const bool stopped = state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
    cupsFreeDests(1, dest);
    return stopped;
}

} // namespace

Answer handOver(const QPrinter &printer, const QString &document, const std::function<bool()> &stopped, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return Answer::Refused;
    };
    const auto stop = [&stopped] { return stopped && stopped(); };
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // The queue's name without its instance ("name/instance"), as CUPS takes jobs.
    const QByteArray queue = printer.printerName().toLocal8Bit();
    const QByteArray name = queue.left(queue.indexOf('/') < 0 ? queue.size() : queue.indexOf('/'));

    // The options Qt's own hand-over gives.
    cups_option_t *options = nullptr;
    int optionCount = 0;
    const auto give = [&](const QByteArray &option, const QByteArray &value) {
        optionCount = cupsAddOption(option.constData(), value.constData(), optionCount, &options);
    };
    const QPageLayout layout = printer.pageLayout();
    give("media", layout.pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        give("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            give("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        give("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        give("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        give("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        give("sides", "two-sided-short-edge");
        break;
    }
    if (!portrait)
        give("landscape", "");
    // And the ones a print dialog chose beyond these (page ranges, pages per
    // sheet, the printer's own settings such as its colour mode or paper
    // source), which Qt's engine keeps as name, value pairs.
    const QStringList chosen = printer.printEngine()->property(CupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        give(chosen.at(i).toLocal8Bit(), chosen.at(i + 1).toLocal8Bit());
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), printer.docName().toLocal8Bit().constData(),
                                  optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (job == 0)
        return refuse(QString::fromLocal8Bit(cupsLastErrorString()));
    const auto cancel = [&] { cancelJob(name.constData(), job); };

    const QByteArray title = printer.docName().toLocal8Bit();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_AUTO, 1)
        != HTTP_STATUS_CONTINUE) {
        const QString reason = QString::fromLocal8Bit(cupsLastErrorString());
        cancel();
        return refuse(reason);
    }
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (qint64 read; (read = file.read(piece.data(), piece.size())) > 0;) {
        if (stop() || cupsWriteRequestData(CUPS_HTTP_DEFAULT, piece.constData(), size_t(read)) != HTTP_STATUS_CONTINUE) {
            // Cancelled before the document is closed, so that no part of it prints.
            const bool byUser = stop();
            const QString reason = QString::fromLocal8Bit(cupsLastErrorString());
            cancel();
            cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
            return byUser ? Answer::Stopped : refuse(reason);
        }
    }
    if (file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        cancel();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        return refuse(reason);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const QString reason = QString::fromLocal8Bit(cupsLastErrorString());
        cancel();
        return refuse(reason);
    }
    if (stop()) {
        // Sent whole just as the user stopped it: the job is cancelled, as asked.
        cancel();
        return Answer::Stopped;
    }
    // The queue's own state of the job (a stopped printer reads as an error
    // to Qt, yet the job waits there).
    const ipp_jstate_t state = jobState(name.constData(), job);
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
        return refuse(QStringLiteral("the job was cancelled or aborted in the queue ") + printer.printerName());
    if ((state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED) && printerStopped(queue))
        return Answer::Held;
    return Answer::Taken;
}

} // namespace PrintQueue
