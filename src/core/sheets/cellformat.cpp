/*
 * Turns spreadsheet cell values into display texts: numbers as plain integers or up to 15
 * significant digits with a Turkish decimal comma, date serials and ISO stamps as dd.MM.yyyy and
 * HH:mm:ss, and zero-padded numbers for formats of zeros alone. A NumberStyle, taken from a
 * built-in format id or a custom format code, steers numberCellText to one of these. parseCellRef
 * and cellRef convert between A1-style references and zero-based column and row indexes.
 */
#include "core/sheets/cellformat.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace CellFormat {

namespace {
const QString dateFormat = QStringLiteral("dd.MM.yyyy");
const QString timeFormat = QStringLiteral("HH:mm:ss");
const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
} // namespace

QString numberText(double value)
{
    // Whole values under 1e15 fit in qint64 exactly and print as plain digits, so 42.0 gives 42.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 1e17) {
        // d.dddddddddddddde+XX: the 15 significant digits, then zeros up to the units.
        const QString e = QString::asprintf("%.14e", std::fabs(value));
        const int exponent = e.mid(17).toInt();
        QString digits = e.left(1) + e.mid(2, 14);
        // Traced for 12345678901234567: "%.14e" gives 1.23456789012346e+16, the exponent text from
        // index 17 is "+16", and two zeros follow the 15 digits, giving 12345678901234600.
        digits += QString(std::max(0, exponent - 14), u'0');
        return value < 0 ? u'-' + digits : digits;
    }
    // One locale per thread, built once, with group separators off.
    thread_local const QLocale turkish = [] {
        QLocale l(QLocale::Turkish, QLocale::Turkey);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    // Fractions and values past 1e17 come here; 15 significant digits drop binary noise, so 0.1 +
    // 0.2 shows as 0,3.
    return turkish.toString(value, 'g', 15);
}

QString numberText(QStringView raw)
{
    // Plain integers need no round trip through a double.
    const bool negative = raw.startsWith(u'-');
    // The minus is split off so "-42" passes the digit test as well.
    const QStringView digits = negative ? raw.mid(1) : raw;
    if (!digits.isEmpty() && digits.size() <= 15) {
        const bool allDigits = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (allDigits && (digits.size() == 1 || digits.front() != u'0'))
            return raw.toString();
    }
    bool ok = false;
    const double value = raw.toDouble(&ok);
    // Text that is no number comes back unchanged.
    return ok ? numberText(value) : raw.toString();
}

QString dateTimeText(const QDate &date, const QTime &time, bool hasDate, bool hasTime)
{
    if (hasDate && hasTime)
        return QDateTime(date, time).toString(dateTimeFormat);
    // A time alone when only hasTime is set; otherwise the date alone, even when neither flag is
    // set.
    if (hasTime)
        return time.toString(timeFormat);
    return date.toString(dateFormat);
}

QString zeroPaddedText(double value, int width)
{
    const double whole = std::round(value); // half away from zero, as the format rounds
    // At 1e15 and beyond, or for infinity and NaN, there is no padding and numberText decides.
    if (!std::isfinite(whole) || std::fabs(whole) >= 1e15)
        return numberText(value);
    // 42.5 with width 5 rounds to 43 and gives 00043; -7 gives -00007, the minus standing outside
    // the width; a longer number is never cut.
    const QString digits = QString::number(qint64(std::fabs(whole))).rightJustified(width, u'0');
    return whole < 0 ? u'-' + digits : digits;
}

QString serialDateText(double serial, bool date1904)
{
    // 2958465 is 31.12.9999 in the 1900 system; the 1904 one counts 1,462 days fewer.
    const double last = date1904 ? 2958465 - 1462 : 2958465;
    // Negative, non-finite or past-9999 serials print as plain numbers.
    if (!std::isfinite(serial) || serial < 0 || serial >= last + 1)
        return numberText(serial);
    double days = std::floor(serial);
    // The fraction becomes whole seconds; a fraction that rounds to 86400 rolls over to midnight
    // of the next day.
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (days < 60)
        base = QDate(1899, 12, 31); // before the phantom 29 February 1900
    else
        base = QDate(1899, 12, 30);
    const QDate date = base.addDays(qint64(days));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // A serial below 1 is a time of day alone: 0.5 gives 12:00:00, while 1.5 gives 01.01.1900
    // 12:00:00.
    const bool hasDate = days >= 1;
    // Day 0 of the 1900 system is no day of the calendar (a workbook shows
    // 00.01.1900); the last second of 9999 may round into a year past it.
    if ((hasDate || seconds == 0) && (date.year() < 1900 || date.year() > 9999))
        return numberText(serial);
    return dateTimeText(date, time, hasDate || seconds == 0, seconds != 0);
}

QString isoDateText(const QString &iso)
{
    const QString trimmed = iso.trimmed();
    // Tries the full stamp first, then the date part, then a leading time; a T separator is
    // accepted, and anything after the 19th character, such as a zone or fraction, is ignored.
    if (trimmed.size() >= 19) {
        const QDateTime dt = QDateTime::fromString(trimmed.left(19).replace(u'T', u' '),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return dateTimeText(dt.date(), dt.time(), true, dt.time() != QTime(0, 0));
    }
    if (trimmed.size() >= 10) {
        const QDate d = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.toString(dateFormat);
    }
    // Only a time at the very start counts, so "08:30:00 x" gives 08:30:00; anything else is
    // returned as given, untrimmed.
    const QTime t = QTime::fromString(trimmed.left(8), timeFormat);
    if (t.isValid())
        return t.toString(timeFormat);
    return iso;
}

bool isDateFormatId(int id)
{
    // Ids in these four ranges count as dates or times; every other id, such as 1 or 49, does not.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom format shows a date by its day, month, year, hour or second codes
// outside quoted text, escapes and bracketed colours or locales.
bool isDateFormatCode(const QString &code)
{
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is literal (or padding)
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            // A stray ] never drives the depth below zero.
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            // Outside brackets any d, m, y, h or s in either case marks a date, so "yyyy-mm-dd"
            // counts and "#,##0" does not.
            switch (c.toLower().unicode()) {
            case u'd':
            case u'm':
            case u'y':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        } else if (c.toLower() == u'h' || c.toLower() == u's') {
            // [h]:mm elapsed times are times as well; [Red], [$-41F] are not.
            const QStringView inside = QStringView(code).mid(i - 1, 2);
            if (inside.startsWith(u'['))
                return true;
        }
    }
    return false;
}

NumberStyle formatIdStyle(int id)
{
    NumberStyle style;
    style.date = isDateFormatId(id);
    if (id == 1) // "0", whole numbers: as the same code written out shows them
        style.zeros = 1;
    return style;
}

NumberStyle formatCodeStyle(const QString &code)
{
    NumberStyle style;
    style.date = isDateFormatCode(code);
    // Only the section for positive numbers counts; a format of zeros alone
    // (how leading zeros of numbers are kept) pads, anything more is not
    // followed.
    const qsizetype semicolon = code.indexOf(u';');
    // Only the text before the first semicolon is checked: for "000;-000" the positive section is
    // "000", which pads to 3.
    const QStringView positive = QStringView(code).first(semicolon < 0 ? code.size() : semicolon);
    // "00000" pads to 5 digits; "0.00", "#,##0" or a run of more than 30 zeros are left to
    // numberText, and the 30-zero limit keeps the count within a quint8.
    if (!style.date && !positive.isEmpty() && positive.size() <= 30
        && std::all_of(positive.begin(), positive.end(), [](QChar c) { return c == u'0'; }))
        style.zeros = quint8(positive.size());
    return style;
}

std::optional<QString> numberCellText(double value, NumberStyle style, bool date1904)
{
    // Infinity and NaN give nullopt; otherwise a date comes before padding, and padding before the
    // plain number.
    if (!std::isfinite(value))
        return std::nullopt;
    if (style.date)
        return serialDateText(value, date1904);
    if (style.zeros)
        return zeroPaddedText(value, style.zeros);
    return numberText(value);
}

namespace {
// Accepts an optional $ before the letters and before the digits (A1, $B$2, b3); the letters are
// case-blind and the whole view must be used up. The letters count in base 26 with no zero digit:
// AA is 1·26 + 1 = 27, which gives index 26.
template <typename View>
bool parseRef(View ref, int *column, int *row)
{
    qsizetype i = 0;
    if (i < ref.size() && ref.at(i) == u'$')
        ++i;
    int col = 0;
    const qsizetype lettersFrom = i;
    for (; i < ref.size(); ++i) {
        const char16_t c = char16_t(QChar(ref.at(i)).unicode());
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
        // Checked after each letter, so a long run of letters fails before col can overflow.
        if (col > MaxColumns)
            return false;
    }
    if (i == lettersFrom)
        return false;
    if (i < ref.size() && ref.at(i) == u'$')
        ++i;
    const qsizetype digitsFrom = i;
    qint64 number = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = char16_t(QChar(ref.at(i)).unicode());
        if (c < u'0' || c > u'9')
            return false;
        number = number * 10 + (c - u'0');
        // The same check for each digit keeps the row within range.
        if (number > MaxRows)
            return false;
    }
    // A reference with no digits, or row 0 such as A0, is refused; A1 gives column 0 and row 0.
    if (i == digitsFrom || number < 1)
        return false;
    *column = col - 1;
    *row = int(number - 1);
    return true;
}
} // namespace

bool parseCellRef(QStringView ref, int *column, int *row)
{
    return parseRef(ref, column, row);
}

bool parseCellRef(QLatin1StringView ref, int *column, int *row)
{
    return parseRef(ref, column, row);
}

QString cellRef(int column, int row)
{
    QString letters;
    // Bijective base 26: column 25 gives n = 26, hence Z; column 26 gives n = 27, hence AA.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    // The row is widened to qint64, so row + 1 cannot overflow int.
    return letters + QString::number(qint64(row) + 1);
}

} // namespace CellFormat
