/*
 * Parses the gateway's account-information reply and classifies a login check from it.
 * judgeAccountReply() matches the bare codes exactly first and falls back to the parse.
 */
#include "core/net/accountreply.h"

#include <algorithm>

AccountInfoReply AccountInfoReply::parse(const QString &reply)
{
    AccountInfoReply r;
    const qsizetype firstLf = reply.indexOf(QLatin1Char('\n'));
    if (firstLf < 0)
        return r;
    r.creditText = reply.left(firstLf);
    bool ok = false;
    const qint64 credit = r.creditText.toLongLong(&ok);
    // A plain whole number: no sign, no blanks, which toLongLong would tolerate.
    const bool digitsOnly = !r.creditText.isEmpty()
        && std::all_of(r.creditText.cbegin(), r.creditText.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    // For example "-5\n" or " 12\n" is rejected by the digit check, and a credit too long for
    // qint64 fails toLongLong.
    if (!ok || !digitsOnly)
        return r;
    qsizetype from = firstLf + 1;
    for (qsizetype lf = reply.indexOf(QLatin1Char('\n'), from); lf >= 0; lf = reply.indexOf(QLatin1Char('\n'), from)) {
        // 300 originators are accepted; finding a 301st line empties the whole result.
        if (r.originators.size() == MaxOriginators)
            return AccountInfoReply{};
        r.originators << reply.mid(from, lf - from);
        from = lf + 1;
    }
    // For example "150\nA\nB\nC" gives credit 150 and originators A and B; C has no line feed and
    // is dropped.
    r.valid = true;
    r.credit = credit;
    return r;
}

bool isUsableAccountReply(const QString &reply)
{
    // An HTML page is refused even if its first line happens to be digits.
    if (reply.contains(QLatin1String("<HTML>"), Qt::CaseInsensitive))
        return false;
    return AccountInfoReply::parse(reply).valid;
}

AccountCheck judgeAccountReply(const QString &reply)
{
    // The match is exact, so "05\n" is not this code: it parses as a credit of 5 and is accepted.
    if (reply == QLatin1String("05") || reply == QLatin1String("04"))
        return AccountCheck::ProxyBlocked;
    if (reply == QLatin1String("03") || reply == QLatin1String("01"))
        return AccountCheck::WrongLogin;
    return isUsableAccountReply(reply) ? AccountCheck::Accepted : AccountCheck::NoConnection;
}
