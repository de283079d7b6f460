#include "core/text/contactdate.h"

namespace ContactDate {

namespace {

// The reading works on characters of either kind: a QString's, or the UTF-8 bytes
// SQLite hands a function (a byte past ASCII is never a digit or a separator).
char16_t at(QStringView s, qsizetype i)
{
    return s.at(i).unicode();
}

char16_t at(QByteArrayView s, qsizetype i)
{
    return uchar(s.at(i));
}

template <typename View> bool isDigitAt(View s, qsizetype i)
{
    return at(s, i) >= u'0' && at(s, i) <= u'9';
}

// Reads between 1 and `most` digits at `pos` into `number`; how many it read.
template <typename View> int digitsAt(View s, qsizetype &pos, int most, int &number)
{
    int n = 0;
    number = 0;
    while (pos < s.size() && n < most && isDigitAt(s, pos)) {
        number = number * 10 + int(at(s, pos) - u'0');
        ++pos;
        ++n;
    }
    return n;
}

// What may follow a date: nothing, or a blank or a T and a time of day (H:mm,
// H:mm:ss, H:mm:ss.fff). Anything else (a second date, a number, a word) makes
// the value no date, so reading its day never drops what follows it.
template <typename View> bool timeTail(View s, qsizetype pos)
{
    if (pos == s.size())
        return true;
    if (at(s, pos) != u' ' && at(s, pos) != u'T')
        return false;
    ++pos;
    // Hours, minutes and seconds, each after the one before and a ':'; minutes are a must.
    const struct {
        int least, most, largest;
    } parts[] = {{1, 2, 23}, {2, 2, 59}, {2, 2, 59}};
    int number = 0;
    for (int p = 0; p < 3; ++p) {
        if (p > 0 && (pos >= s.size() || at(s, pos) != u':'))
            return p == 2 && pos == s.size();
        pos += p > 0 ? 1 : 0;
        if (digitsAt(s, pos, parts[p].most, number) < parts[p].least || number > parts[p].largest)
            return false;
    }
    if (pos == s.size())
        return true;
    if (at(s, pos) != u'.')
        return false;
    ++pos;
    return digitsAt(s, pos, 9, number) > 0 && pos == s.size();
}

std::optional<QDate> dayOf(int year, int month, int day)
{
    if (year < 1000 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

template <typename View> std::optional<QDate> readView(View v)
{
    if (v.size() < 8)
        return std::nullopt;
    qsizetype pos = 0;
    int first = 0, second = 0, third = 0;
    const int firstDigits = digitsAt(v, pos, 8, first);
    if (firstDigits == 8 && pos == v.size())
        return dayOf(first % 10000, first / 10000 % 100, first / 1000000); // ddmmyyyy
    if (firstDigits == 0 || firstDigits == 3 || firstDigits > 4 || pos >= v.size())
        return std::nullopt;
    const char16_t separator = at(v, pos);
    if (separator != u'.' && separator != u'/' && separator != u'-')
        return std::nullopt;
    ++pos;
    if (digitsAt(v, pos, 2, second) == 0 || pos >= v.size() || at(v, pos) != separator)
        return std::nullopt;
    ++pos;
    if (firstDigits == 4) {
        // yyyy-mm-dd only: with dots and slashes people write the day first.
        if (separator != u'-' || digitsAt(v, pos, 2, third) == 0 || !timeTail(v, pos))
            return std::nullopt;
        return dayOf(first, second, third);
    }
    if (digitsAt(v, pos, 4, third) != 4 || !timeTail(v, pos))
        return std::nullopt;
    return dayOf(third, second, first);
}

} // namespace

std::optional<QDate> read(QStringView value)
{
    return readView(value.trimmed());
}

std::optional<QDate> read(QByteArrayView utf8)
{
    // Blanks beyond ASCII (a no-break space a Turkish PC's file carries) are trimmed as in a QString.
    for (char c : utf8) {
        if (uchar(c) >= 0x80)
            return read(QString::fromUtf8(utf8));
    }
    return readView(utf8.trimmed());
}

QString stored(const QDate &day)
{
    return day.toString(QStringLiteral("ddMMyyyy"));
}

QString storedForm(const QString &value, bool *notDate)
{
    const auto day = read(value);
    if (notDate)
        *notDate = !day && !value.trimmed().isEmpty();
    if (day)
        return stored(*day);
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QString shown(const QString &value)
{
    const auto day = read(value);
    return day ? day->toString(QStringLiteral("dd.MM.yyyy")) : value;
}

QString dayMonthKey(QStringView value)
{
    const auto day = read(value);
    return day ? day->toString(QStringLiteral("ddMM")) : QString();
}

} // namespace ContactDate
