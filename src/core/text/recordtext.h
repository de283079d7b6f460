#pragma once

#include <QString>

// What a record (a sent-message log row, a send's trace, a reply row) keeps of a
// text: the text exactly as it went out, cut after `length` whole characters.
// Characters are code points, so a character outside the Basic Multilingual Plane
// (an emoji) is kept or left out whole, never split into half a surrogate pair
// that no UTF-8 reader could take back; a stray half of a pair is left out. The
// caller hands in a text without what XML cannot carry (XmlCarriableText): the
// sent-message log keeps the typed letters, a reply or MMS the text it carried.
QString RecordText(const QString &sent, qsizetype length);
