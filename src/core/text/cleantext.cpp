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
    return out;
}
