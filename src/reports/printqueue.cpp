#include "reports/printqueue.h"

#include <QPrinter>

#include <cups/cups.h>

namespace PrintQueue {

namespace {

// The newest job of ours named `title` (any name when empty) on `queue`, 0 when
// there is none.
int newestJob(const QByteArray &queue, const QByteArray &title, ipp_jstate_t *state)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id > id && (title.isEmpty() || title == jobs[i].title)) {
            id = jobs[i].id;
            *state = jobs[i].state;
        }
    }
    cupsFreeJobs(count, jobs);
    return id;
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

bool jobTaken(const QPrinter &printer, QString *why, bool *held)
{
    if (held)
        *held = false;
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return refuse(QStringLiteral("printer error"));
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return true;
    // Qt's print engine submits the job with the CUPS library loaded in this
    // process, on this thread, as the last thing it does: the library's last
    // status is the queue's answer to it.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return refuse(QString::fromLocal8Bit(cupsLastErrorString()));
    // The job it made, by its name: the queue's own state (a stopped printer
    // reads as an error to Qt) says nothing about whether the job was taken.
    const QByteArray queue = printer.printerName().toLocal8Bit();
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    if (newestJob(queue, printer.docName().toLocal8Bit() /* as Qt names the job */, &state) == 0)
        return refuse(QStringLiteral("no job in the queue ") + printer.printerName());
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
        return refuse(QStringLiteral("the job was cancelled or aborted in the queue ") + printer.printerName());
    if (held && (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED))
        *held = printerStopped(queue);
    return true;
}

} // namespace PrintQueue
