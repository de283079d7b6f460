#include "reports/reportreplies.h"

#include "core/text/outsidexml.h"

#include <QXmlStreamReader>

namespace ReportReplies {

namespace {

constexpr qint32 ProgressEvery = 4096;

// The first three blank-separated fields of one line, found in one pass.
struct LineFields {
    const char16_t *start[3] = {};
    qsizetype length[3] = {};
    int count = 0;             // fields on the line (counted up to 3)
    const char16_t *lf = nullptr; // the line feed that ends the line
};

// Reads the line that starts at `p`; false when no line feed follows (the text
// after the last line feed is not read).
bool scanLine(const char16_t *p, const char16_t *end, LineFields &f)
{
    int n = 0;
    const char16_t *fieldStart = p;
    for (;; ++p) {
        if (p == end)
            return false;
        const char16_t c = *p;
        if (c != u' ' && c != u'\n')
            continue;
        if (n < 3) {
            f.start[n] = fieldStart;
            f.length[n] = p - fieldStart;
        }
        ++n;
        if (c == u'\n')
            break;
        if (n == 3) { // further fields are ignored
            const qsizetype lf = QStringView(p, end).indexOf(u'\n');
            if (lf < 0)
                return false;
            p += lf;
            break;
        }
        fieldStart = p + 1;
    }
    f.count = n;
    f.lf = p;
    return true;
}

// Runs `readLine` on every line ended by a line feed, in order.
template<typename ReadLine>
bool forEachLine(const QString &reply, const Progress &progress, ReadLine readLine)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(reply.constData());
    const char16_t *end = p + reply.size();
    LineFields f;
    qint32 done = 0;
    while (scanLine(p, end, f)) {
        if (!readLine(f, done + 1))
            return false;
        p = f.lf + 1;
        if (++done % ProgressEvery == 0 && progress)
            progress(done);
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

// Runs `readLine(fields, number, why)` on every line of a report, each of which
// must have three fields; false with the first bad line's text in *error.
template<typename ReadLine>
bool readReportLines(const QString &reply, QString *error, const Progress &progress, ReadLine readLine)
{
    QString why;
    const bool ok = forEachLine(reply, progress, [&](const LineFields &f, qint32 number) {
        if (f.count < 3) {
            why = fewFields(number);
            return false;
        }
        return readLine(f, number, why);
    });
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace

qint32 lineCount(QStringView reply)
{
    // A plain loop the compiler vectorises; QStringView::count walks a
    // character at a time.
    qint32 n = 0;
    for (const QChar c : reply)
        n += c.unicode() == u'\n';
    return n;
}

bool isRefusal(QStringView reply)
{
    return reply == u"01" || reply == u"03" || reply == u"04" || reply == u"05";
}

bool isHtmlPage(QStringView reply)
{
    return reply.startsWith(u"<HTML>");
}

bool parseStatusReport(const QString &reply, StatusReport &out, QString *error, const Progress &progress)
{
    StatusReport report;
    const qint32 lines = lineCount(reply);
    report.list.reserve(lines, 0);
    report.list.adoptText(reply);
    const char16_t *base = reinterpret_cast<const char16_t *>(reply.constData());
    const bool ok = readReportLines(reply, error, progress, [&](const LineFields &f, qint32 number, QString &why) {
        const QStringView status(f.start[2], f.length[2]);
        const std::optional<qint16> code = readCode(status);
        if (!code) {
            why = lineError(number, QStringLiteral("durum kodu \"%1\" bir tam sayı değil.").arg(status.left(20)));
            return false;
        }
        if (!report.list.appendSpans(f.start[0] - base, f.length[0], f.start[1] - base, f.length[1], code)) {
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
    if (!ok)
        return false;
    report.total = lines;
    out = std::move(report);
    return true;
}

bool parseNumberHistory(const QString &reply, ReportList &out, QString *error, const Progress &progress)
{
    ReportList list;
    list.reserve(lineCount(reply), 0);
    list.adoptText(reply);
    const char16_t *base = reinterpret_cast<const char16_t *>(reply.constData());
    const bool ok = readReportLines(reply, error, progress, [&](const LineFields &f, qint32 number, QString &why) {
        // Date and time stand side by side in the reply, one blank between them.
        const qsizetype sentLength = f.start[2] + f.length[2] - f.start[1];
        if (!list.appendSpans(f.start[0] - base, f.length[0], f.start[1] - base, sentLength, std::nullopt)) {
            why = tooLong(number);
            return false;
        }
        return true;
    });
    if (!ok)
        return false;
    out = std::move(list);
    return true;
}

std::optional<QStringList> messageBodies(const QString &reply)
{
    const QString document = QStringLiteral("<xmlroot>") + reply + QStringLiteral("</xmlroot>");
    QXmlStreamReader reader(document);
    OutsideXml xml(reader);
    // The text inside msgbody elements is kept once; each element is a span of
    // it, so text under nested elements is not copied into every open one while
    // reading (that grew with the square of the reply).
    struct Span {
        qsizetype from = 0;
        qsizetype to = -1;
    };
    QString text;
    QList<Span> spans;
    QList<qsizetype> open; // indexes into spans of the msgbody elements now open
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.name() == u"msgbody") {
                open.append(spans.size());
                spans.append({text.size(), -1});
            }
            break;
        case QXmlStreamReader::EndElement:
            if (reader.name() == u"msgbody" && !open.isEmpty())
                spans[open.takeLast()].to = text.size();
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                text += reader.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError() || spans.isEmpty())
        return std::nullopt;
    // An element's text holds the text of the elements inside it, so nesting
    // repeats text. No reply of the gateway repeats more than it holds: one
    // that would is not read rather than multiplied.
    qsizetype total = 0;
    for (const Span &s : std::as_const(spans)) {
        total += s.to - s.from;
        if (total > reply.size())
            return std::nullopt;
    }
    QStringList bodies;
    bodies.reserve(spans.size());
    for (const Span &s : std::as_const(spans))
        bodies.append(text.mid(s.from, s.to - s.from));
    return bodies;
}

} // namespace ReportReplies
