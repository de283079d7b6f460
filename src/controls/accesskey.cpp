#include "controls/accesskey.h"

namespace {
// The character after position `amp`, lower-cased; null when `amp` ends the text.
QChar keyAfter(const QString &caption, qsizetype amp)
{
    return amp + 1 < caption.size() ? caption.at(amp + 1).toLower() : QChar();
}
} // namespace

QChar AccessKeyOf(const QString &caption)
{
    if (caption.size() < 2)
        return {};
    const qsizetype p = caption.indexOf(u'&');
    if (p < 0 || p == caption.size() - 1)
        return {};
    if (caption.at(p + 1) != u'&')
        return keyAfter(caption, p);
    // A doubled "&&" draws one ampersand; the key comes from the next single one.
    const qsizetype q = caption.indexOf(u'&', p + 2);
    if (q < 0)
        return {};
    if (q + 1 < caption.size() && caption.at(q + 1) == u'&')
        return {};
    return keyAfter(caption, q);
}
