#pragma once

#include "sms/messagelist.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <atomic>
#include <functional>
#include <optional>

// The one gateway package a result screen's list goes out as.
//
// A row takes part when its number and its text are not empty and the number
// holds no comma (a comma would make it two recipients of a bulk action). When
// every row that takes part holds the reference text, one text goes to a number
// list (Action 0, or 40 for kind 1); otherwise every row carries its own text
// (Action 1, or 41 for kind 1). Kind 1 sends texts whole; kinds 0 and 2 cut them
// to 160 characters (kind 2 after the user agreed to the mixed warning).
namespace SmsPackage {

struct Request
{
    QString userName; // user, "-", client code
    QString password;
    QString originator;
    QString sDate;        // ddMMyyyyHHmm, or empty to send now
    qint16 kind = 0;      // the list's MessageKind
    qsizetype referenceRow = 0; // the grid's current row
    // Counts the rows written so far, for a wait box on another thread; may be null.
    std::atomic<qsizetype> *rowsWritten = nullptr;
};

struct Package
{
    int action = 0;
    QString document; // build() only: buildForPosting gives the bytes
    qsizetype rowsTakingPart = 0;
};

bool takesPart(const MessageList::Row &row);
// Rows that will not go (empty number or text, a comma in the number).
qsizetype rowsLeftOut(const MessageList &list);

// The package, or nullopt when `cancelled` turned true while the rows were read
// (nothing partial goes out), the buffer pool refused or a value (a number, the
// originator) holds a character the request cannot carry.
std::optional<Package> build(const MessageList &list, const Request &request,
                             const std::function<bool()> &cancelled = {});

// The same, with the document written straight into *body as the UTF-8 bytes
// that are posted, in one pass over the list: every text is held once more, in
// the body, and nothing else grows with the list (a million rows are not held
// again as a message list, a document and its encoding).
std::optional<Package> buildForPosting(const MessageList &list, const Request &request,
                                       const std::function<bool()> &cancelled, QByteArray *body);

// The schedule element's text for a chosen day and time: ddMMyyyyHHmm.
QString scheduleText(const QDate &day, const QTime &time);

} // namespace SmsPackage
