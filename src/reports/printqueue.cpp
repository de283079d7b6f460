#include "reports/printqueue.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

namespace PrintQueue {

bool jobTaken(const QPrinter &printer, QString *why)
{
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
    const QPrinterInfo queue = QPrinterInfo::printerInfo(printer.printerName());
    if (queue.isNull())
        return refuse(QStringLiteral("no such printer: ") + printer.printerName());
    if (queue.state() == QPrinter::Error || queue.state() == QPrinter::Aborted)
        return refuse(QStringLiteral("printer in error"));
    return true;
}

} // namespace PrintQueue
