/*
 * Prepares text for a request. CleanMessageText swaps some characters for plain letters and
 * brackets and drops line breaks, then passes its result through XmlCarriableText. That function,
 * like IsXmlCarriable, judges each character with carriableAt.
 */
#include "core/text/cleantext.h"

QString CleanMessageText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x00DC: out.append(QLatin1Char('U')); break; // Ü
        case 0x00FC: out.append(QLatin1Char('u')); break; // ü
        case 0x011E: out.append(QLatin1Char('G')); break; // Ğ
        case 0x011F: out.append(QLatin1Char('g')); break; // ğ
        case 0x0130: out.append(QLatin1Char('I')); break; // İ
        case 0x0131: out.append(QLatin1Char('i')); break; // ı
        case 0x015E: out.append(QLatin1Char('S')); break; // Ş
        case 0x015F: out.append(QLatin1Char('s')); break; // ş
        case 0x00C7: out.append(QLatin1Char('C')); break; // Ç
        case 0x00E7: out.append(QLatin1Char('c')); break; // ç
        case 0x00D6: out.append(QLatin1Char('O')); break; // Ö
        case 0x00F6: out.append(QLatin1Char('o')); break; // ö
        case 0x00E9: out.append(QLatin1Char('e')); break; // é
        case '&': out.append(QLatin1Char('-')); break;
        case '>': out.append(QLatin1Char(']')); break;
        case '<': out.append(QLatin1Char('[')); break;
        case '\r': case '\n': break;
        default: out.append(c);
        }
    }
    return XmlCarriableText(out);
}

namespace {
// The length of the XML-carriable character at text[i] (1 or 2), or 0 when it is none.
qsizetype carriableAt(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    // A high surrogate counts only together with the low surrogate after it, as one character of
    // length 2. A low surrogate reached on its own fails the next test and is dropped.
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 0;
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
        return 0;
    // Tab, LF and CR are the only controls below U+0020 that are kept.
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
        return 0;
    return 1;
}
} // namespace

QString XmlCarriableText(const QString &text)
{
    // Text that needs no change is returned as it is, without building a copy.
    if (IsXmlCarriable(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = carriableAt(text, i);
        if (n > 0)
            out.append(QStringView(text).mid(i, n));
        // An uncarriable unit is skipped on its own, so a lone high surrogate drops just itself
        // and the next unit is judged anew.
        i += n > 0 ? n : 1;
    }
    return out;
}

bool IsXmlCarriable(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = carriableAt(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}
