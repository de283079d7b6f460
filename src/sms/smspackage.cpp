#include "sms/smspackage.h"

#include "core/net/gatewayprotocol.h"
#include "core/text/bufferpool.h"
#include "core/text/cleantext.h"

namespace SmsPackage {

bool takesPart(const MessageList::Row &row)
{
    return !row.GsmNo.isEmpty() && !row.Mesaj.isEmpty() && !row.GsmNo.contains(QLatin1Char(','));
}

qsizetype rowsLeftOut(const MessageList &list)
{
    qsizetype n = 0;
    for (const MessageList::Row &r : list.rows())
        n += takesPart(r) ? 0 : 1;
    return n;
}

std::optional<Package> build(const MessageList &list, const Request &request, const std::function<bool()> &cancelled)
{
    using namespace GatewayProtocol;
    const bool whole = request.kind == 1;
    const QString reference = request.referenceRow >= 0 && request.referenceRow < list.size()
        ? list.at(request.referenceRow).Mesaj
        : QString();

    // Which rows take part, and whether they all hold the reference text.
    QList<qsizetype> taking;
    taking.reserve(list.size());
    bool allSame = true;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (cancelled && cancelled())
            return std::nullopt;
        const MessageList::Row &r = list.at(i);
        if (!takesPart(r))
            continue;
        taking.append(i);
        allSame = allSame && r.Mesaj == reference;
    }

    Package p;
    p.rowsTakingPart = taking.size();
    if (allSame) {
        QString numbers;
        numbers.reserve(taking.size() * 11);
        for (qsizetype i : std::as_const(taking)) {
            numbers += list.at(i).GsmNo;
            numbers += QLatin1Char(',');
        }
        const QString text = CleanMessageText(reference);
        p.action = whole ? BulkLongSms : BulkSms;
        p.document = bulkDocument(p.action, request.userName, request.password,
                                  whole ? text : text.left(ShortTextLimit), numbers, request.originator,
                                  request.sDate);
        if (p.document.isEmpty())
            return std::nullopt; // a value the request cannot carry: nothing goes
        return p;
    }
    p.action = whole ? SendLongSms : SendSms;
    bool ok = false;
    BufferPool own;
    const QString messages = messageList(request.buffers ? *request.buffers : own, taking.size(), [&](qsizetype k) {
        const MessageList::Row &r = list.at(taking.at(k));
        if (request.rowsWritten)
            request.rowsWritten->store(k + 1, std::memory_order_relaxed);
        // Cut first, then clean: a line break among the first 160 characters
        // leaves fewer than 160 in the package.
        return Message{CleanMessageText(whole ? r.Mesaj : r.Mesaj.left(ShortTextLimit)), r.GsmNo};
    }, &ok);
    if (!ok)
        return std::nullopt;
    p.document = sendDocument(p.action, request.userName, request.password, messages, request.originator,
                              request.sDate);
    if (p.document.isEmpty())
        return std::nullopt;
    return p;
}

std::optional<Package> buildForPosting(const MessageList &list, const Request &request,
                                       const std::function<bool()> &cancelled, QByteArray *body)
{
    auto p = build(list, request, cancelled);
    if (p) {
        *body = p->document.toUtf8();
        p->document = QString();
    }
    return p;
}

QString scheduleText(const QDate &day, const QTime &time)
{
    return day.toString(QStringLiteral("ddMMyyyy")) + time.toString(QStringLiteral("HHmm"));
}

} // namespace SmsPackage
