#pragma once

#include <QString>

class QPrinter;

// What the system's print queue made of a document a QPrinter handed to it.
//
// Qt ends a printer's document successfully once the document is written, and
// hands it to the queue (CUPS) afterwards without telling anyone the queue's
// answer: a queue that refuses jobs would otherwise look like a finished print.
// The answer is read from the job itself: a job the queue holds is taken, even
// when its printer is stopped (it prints once the printer is started again).
namespace PrintQueue {

// Whether the document `printer` just ended went into a queue and stays there:
// false when the printer reports an error or an aborted job, when the queue
// refused the job, or when the job was cancelled or aborted. `why` gets the
// system's words. `held` tells whether a taken job waits on a stopped printer.
// A printer that writes to a file (PDF) has no queue: its own state decides.
bool jobTaken(const QPrinter &printer, QString *why = nullptr, bool *held = nullptr);

} // namespace PrintQueue
