#include "service/servicehelpers.h"

#include "core/text/placeholderexpansion.h"
#include "core/text/sharedprocs.h"

#include <QLocale>

namespace {
// Characters a..b (1-based, inclusive); positions past the end contribute nothing.
QString chars(const QString &s, int a, int b)
{
    return s.mid(a - 1, b - a + 1);
}
} // namespace

QString LineBreaksToBlanks(const QVariant &sbr)
{
    QString text = NullToEmpty(sbr);
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return text;
}

QString DoubleApostrophe(const QVariant &sbr)
{
    return LineBreaksToBlanks(EscapeQuotes(NullToEmpty(sbr)));
}

std::optional<QString> TarihAyarla99(const QString &gelen)
{
    if (gelen.isEmpty())
        return QString();
    // Read as a number the way a date written without leading zeros ("5.3.2024")
    // still reads: "5." is 5. Such a text gives a meaningless result, not a failure.
    bool ok = false;
    const double first = QLocale::c().toDouble(chars(gelen, 1, 2).trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    const QChar slash = QLatin1Char('/');
    if (first > 12)
        return chars(gelen, 1, 2) + slash + chars(gelen, 4, 5) + slash + chars(gelen, 7, 10);
    return chars(gelen, 4, 5) + slash + chars(gelen, 1, 2) + slash + chars(gelen, 7, 10);
}

QString IsoDateOf(const QString &dottedDate)
{
    if (dottedDate.isEmpty())
        return {};
    const QChar dash = QLatin1Char('-');
    return chars(dottedDate, 7, 10) + dash + chars(dottedDate, 4, 5) + dash + chars(dottedDate, 1, 2);
}

QString MesajHazirla(const QString &gelen, const Placeholders::ContactFieldSchema &schema, const QVariantList *row)
{
    const Placeholders::ContactRowLookup lookup(schema, row);
    return Placeholders::expand(gelen, &lookup, QStringLiteral(" "));
}

QString OtoMesajHazirla(const QString &MsgBody, const Placeholders::ContactFieldSchema &schema,
                        const QVariantList *row)
{
    const Placeholders::ContactRowLookup lookup(schema, row);
    return Placeholders::expand(MsgBody, &lookup);
}
