/*
 * Builds the one gateway package for a message list. It first scans the rows that take part,
 * checking whether all of them carry the reference text, and then writes either a bulk document
 * (one text, many numbers) or a per-row document through GatewayProtocol's writers. The writers
 * pull rows through callbacks, which update the progress counter and check for cancellation before
 * each row. build wraps buildForPosting and turns the UTF-8 bytes into a QString.
 */
#include "sms/smspackage.h"

#include "core/net/gatewayprotocol.h"
#include "core/text/cleantext.h"

namespace SmsPackage {

bool takesPart(const MessageList::Row &row)
{
    // A number such as "5321,5322" keeps its row out, and so does an empty number or text.
    return !row.GsmNo.isEmpty() && !row.Mesaj.isEmpty() && !row.GsmNo.contains(QLatin1Char(','));
}

qsizetype rowsLeftOut(const MessageList &list)
{
    qsizetype n = 0;
    for (const MessageList::Row &r : list.rows())
        n += takesPart(r) ? 0 : 1;
    return n;
}

std::optional<Package> buildForPosting(const MessageList &list, const Request &request,
                                       const std::function<bool()> &cancelled, QByteArray *body)
{
    using namespace GatewayProtocol;
    body->clear();
    const bool whole = request.kind == 1;
    // A reference row outside the list gives an empty reference, which no taking row matches
    // because their texts are not empty; any taking row then leads to the per-row action.
    const QString reference = request.referenceRow >= 0 && request.referenceRow < list.size()
        ? list.at(request.referenceRow).Mesaj
        : QString();

    // Which rows take part, and whether they all hold the reference text.
    QList<qsizetype> taking;
    taking.reserve(list.size());
    bool allSame = true;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Cancellation is checked on every row of the scan, before any body is written.
        if (cancelled && cancelled())
            return std::nullopt;
        const MessageList::Row &r = list.at(i);
        if (!takesPart(r))
            continue;
        taking.append(i);
        // With no rows taking part, allSame stays true and the bulk branch runs with a count of
        // zero.
        allSame = allSame && r.Mesaj == reference;
    }
    // Row k of those taking part is about to be written: counted, unless the
    // build was stopped (then nothing partial is made).
    const auto going = [&](qsizetype k) {
        if (request.rowsWritten)
            request.rowsWritten->store(k + 1, std::memory_order_relaxed);
        return !(cancelled && cancelled());
    };

    Package p;
    p.rowsTakingPart = taking.size();
    if (allSame) {
        // Here the single text is cleaned before it is cut to ShortTextLimit, the reverse of the
        // per-row branch below.
        const QString text = CleanMessageText(reference);
        p.action = whole ? BulkLongSms : BulkSms;
        *body = bulkDocumentUtf8(p.action, request.userName, request.password,
                                 whole ? text : text.left(ShortTextLimit), taking.size(),
                                 [&](qsizetype k, QString *number) {
                                     // Returning false tells the writer to stop once cancellation
                                     // is seen.
                                     if (!going(k))
                                         return false;
                                     *number = list.at(taking.at(k)).GsmNo;
                                     return true;
                                 },
                                 request.originator, request.sDate);
    } else {
        p.action = whole ? SendLongSms : SendSms;
        *body = sendDocumentUtf8(p.action, request.userName, request.password, taking.size(),
                                 [&](qsizetype k, Message *m) {
                                     if (!going(k))
                                         return false;
                                     const MessageList::Row &r = list.at(taking.at(k));
                                     // Cut first, then clean: a line break among the first 160
                                     // characters leaves fewer than 160 in the package.
                                     m->text = CleanMessageText(whole ? r.Mesaj : r.Mesaj.left(ShortTextLimit));
                                     m->number = r.GsmNo;
                                     return true;
                                 },
                                 request.originator, request.sDate);
    }
    // An empty body, whether from a stop or from a value the writer refused, yields no package, so
    // nothing partial is sent.
    if (body->isEmpty())
        return std::nullopt; // stopped, or a value the request cannot carry: nothing goes
    return p;
}

std::optional<Package> build(const MessageList &list, const Request &request, const std::function<bool()> &cancelled)
{
    QByteArray body;
    auto p = buildForPosting(list, request, cancelled, &body);
    // Only build converts the bytes into `document`; callers of buildForPosting read the body
    // instead.
    if (p)
        p->document = QString::fromUtf8(body);
    return p;
}

QString scheduleText(const QDate &day, const QTime &time)
{
    // Gives 12 digits, the day's ddMMyyyy followed by HHmm, so 09:05 ends in "0905".
    return day.toString(QStringLiteral("ddMMyyyy")) + time.toString(QStringLiteral("HHmm"));
}

} // namespace SmsPackage
