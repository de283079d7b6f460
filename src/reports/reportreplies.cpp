#include "reports/reportreplies.h"

#include <QXmlStreamReader>

namespace ReportReplies {

namespace {

constexpr qint32 ProgressEvery = 4096;

// The first three blank-separated fields of a line; false when it has fewer.
bool threeFields(QStringView line, QStringView fields[3])
{
    qsizetype start = 0;
    for (int f = 0; f < 3; ++f) {
        if (start > line.size())
            return false;
        qsizetype end = line.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = line.size();
        fields[f] = line.sliced(start, end - start);
        start = end + 1;
    }
    return true;
}

// A 16-bit whole number: an optional sign and decimal digits, nothing else.
std::optional<qint16> readCode(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    qint32 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 32767)
        return std::nullopt;
    return qint16(value);
}

QString lineError(qint32 line, const QString &why)
{
    return QStringLiteral("Raporun %1. satırı okunamadı: %2").arg(line).arg(why);
}

QString fewFields(qint32 line)
{
    return lineError(line, QStringLiteral("üç alan bulunamadı."));
}

QString tooLong(qint32 line)
{
    return lineError(line, QStringLiteral("bir alanı %1 karakterden uzun.").arg(ReportList::MaxFieldLength));
}

// Runs `readLine` on every line ended by a line feed, in order.
template<typename ReadLine>
bool forEachLine(QStringView reply, const Progress &progress, ReadLine readLine)
{
    qsizetype start = 0;
    qint32 done = 0;
    for (;;) {
        const qsizetype lf = reply.indexOf(QLatin1Char('\n'), start);
        if (lf < 0)
            return true;
        if (!readLine(reply.sliced(start, lf - start), done + 1))
            return false;
        start = lf + 1;
        if (++done % ProgressEvery == 0 && progress)
            progress(done);
    }
}

} // namespace

qint32 lineCount(QStringView reply)
{
    return qint32(reply.count(QLatin1Char('\n')));
}

bool isRefusal(QStringView reply)
{
    return reply == u"01" || reply == u"03" || reply == u"04" || reply == u"05";
}

bool isHtmlPage(QStringView reply)
{
    return reply.startsWith(u"<HTML>");
}

bool parseStatusReport(QStringView reply, StatusReport &out, QString *error, const Progress &progress)
{
    StatusReport report;
    const qint32 lines = lineCount(reply);
    report.list.reserve(lines, reply.size());
    QString why;
    const bool ok = forEachLine(reply, progress, [&](QStringView line, qint32 number) {
        QStringView f[3];
        if (!threeFields(line, f)) {
            why = fewFields(number);
            return false;
        }
        const std::optional<qint16> code = readCode(f[2]);
        if (!code) {
            why = lineError(number, QStringLiteral("durum kodu \"%1\" bir tam sayı değil.").arg(f[2].left(20)));
            return false;
        }
        if (!report.list.append(f[0], f[1], code)) {
            why = tooLong(number);
            return false;
        }
        switch (statusOf(*code)) {
        case ReportStatus::Pending: ++report.counts.pending; break;
        case ReportStatus::Delivered: ++report.counts.delivered; break;
        case ReportStatus::TimedOut: ++report.counts.timedOut; break;
        case ReportStatus::Rejected: ++report.counts.rejected; break;
        }
        return true;
    });
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    report.total = lines;
    out = std::move(report);
    return true;
}

bool parseNumberHistory(QStringView reply, ReportList &out, QString *error, const Progress &progress)
{
    ReportList list;
    list.reserve(lineCount(reply), reply.size());
    QString why;
    const bool ok = forEachLine(reply, progress, [&](QStringView line, qint32 number) {
        QStringView f[3];
        if (!threeFields(line, f)) {
            why = fewFields(number);
            return false;
        }
        const QString sent = f[1].toString() + QLatin1Char(' ') + f[2].toString();
        if (!list.append(f[0], sent, std::nullopt)) {
            why = tooLong(number);
            return false;
        }
        return true;
    });
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    out = std::move(list);
    return true;
}

std::optional<QStringList> messageBodies(const QString &reply)
{
    QXmlStreamReader xml(QStringLiteral("<xmlroot>") + reply + QStringLiteral("</xmlroot>"));
    QStringList bodies;
    QList<qsizetype> open; // indexes into bodies of the msgbody elements now open
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"msgbody") {
                open.append(bodies.size());
                bodies.append(QString());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"msgbody" && !open.isEmpty())
                open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            for (qsizetype i : std::as_const(open))
                bodies[i] += xml.text();
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        default:
            break;
        }
    }
    if (xml.hasError() || bodies.isEmpty())
        return std::nullopt;
    return bodies;
}

} // namespace ReportReplies
