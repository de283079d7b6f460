#pragma once

#include <QString>

#include <functional>

class QPrinter;

// Handing a finished document to the system's print queue (CUPS) of a printer,
// and what the queue made of it.
//
// Qt hands a printer's document to the queue when its painter ends, whatever it
// holds, and without telling anyone the queue's answer. The printout is written
// into a file of its own instead and handed over here, as Qt would hand it (the
// printer's page size, sides and copies), once whole: a document stopped or
// failed part-way never reaches the queue, and the answer is the queue's own.
namespace PrintQueue {

enum class Answer {
    Taken,   // the queue holds the job and prints it
    Held,    // the queue holds the job for a stopped printer: it prints once the printer is started
    Refused, // the queue refused the job, or cancelled or aborted it
    Stopped, // stopped during the hand-over: the job the queue made is cancelled
};

// Hands `document` (a file the printer's own engine wrote) to the queue of
// `printer` as a job named after the printer's document name. `stopped` is
// asked between the pieces sent; `why` gets the system's words of a refusal.
Answer handOver(const QPrinter &printer, const QString &document, const std::function<bool()> &stopped,
                QString *why = nullptr);

} // namespace PrintQueue
