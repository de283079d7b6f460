#pragma once

#include "reports/reportlist.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Reading the gateway's replies to the report page's requests (Actions 11, 17,
// 14 and 15). Every reader takes the whole reply and either accepts all of it
// or nothing: a bad line anywhere leaves the caller's list untouched.
namespace ReportReplies {

// The four counts of a delivery report, by the status class of each line's code.
struct StatusCounts {
    qint32 pending = 0;
    qint32 delivered = 0;
    qint32 timedOut = 0;
    qint32 rejected = 0;
};

struct StatusReport {
    ReportList list;
    StatusCounts counts;
    qint32 total = 0; // lines ended by a line feed
};

// Called now and then while a long reply is read, with the lines done so far.
using Progress = std::function<void(qint32 linesDone)>;

// Number of line feeds in a reply: the report's total, and the lines a reader reads.
qint32 lineCount(QStringView reply);

// A whole reply "01", "03", "04" or "05": the gateway refused the login.
bool isRefusal(QStringView reply);
// A reply that begins with "<HTML>": a web server's page, not the gateway.
bool isHtmlPage(QStringView reply);

// A StatusReportReply: one line per recipient, "id number status" (blanks
// between; further fields ignored), every line ended by a line feed (text after
// the last one is not read). The status must be a 16-bit whole number and each
// text at most 50 characters. false with a Turkish description naming the line.
bool parseStatusReport(const QString &reply, StatusReport &out, QString *error = nullptr,
                       const Progress &progress = {});

// A NumberHistoryReply: one line per package, "id date time". The rows take the
// id and "date time"; they have no status.
bool parseNumberHistory(const QString &reply, ReportList &out, QString *error = nullptr,
                        const Progress &progress = {});

// The texts of a MessageTextReply: the reply wrapped in one root element and
// read as XML (no DTD, no entities, nesting bounded); the whole text of every
// msgbody element at any depth, in document order. Empty when the reply does not
// parse, holds no msgbody element, or nests them so that their texts together
// would be longer than the reply.
std::optional<QStringList> messageBodies(const QString &reply);

} // namespace ReportReplies
