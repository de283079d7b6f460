/*
 * Cuts a text after a count of code points, keeping each surrogate pair whole and dropping
 * unpaired halves.
 */
#include "core/text/recordtext.h"

QString RecordText(const QString &sent, qsizetype length)
{
    QString out;
    out.reserve(std::min(sent.size(), 2 * std::max<qsizetype>(length, 0)));
    qsizetype kept = 0;
    // With length 2, "a😀b" keeps "a😀"; a zero or negative length gives empty text.
    for (qsizetype i = 0; i < sent.size() && kept < length; ++i) {
        const QChar c = sent.at(i);
        if (c.isHighSurrogate() && i + 1 < sent.size() && sent.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(sent.at(++i));
        } else if (c.isSurrogate()) {
            continue; // half a pair carries no character
        } else {
            out.append(c);
        }
        ++kept;
    }
    return out;
}
