#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

// Windows-1254, the Turkish single-byte code page that older files, URL-encoded
// branding texts and the MMS encoder speak. Qt 6 has no built-in codec for it.
namespace Windows1254 {
QChar toUnicode(uchar byte);
QString decode(const QByteArray &bytes);
// Characters outside the code page become "?".
QByteArray encode(const QString &text);
// Whether the code page has a byte for `c` (the C1 controls that its
// unassigned bytes stand for not counted: no text holds them).
bool holds(char32_t c);
// Appends the characters `bytes` mean in the code page.
void append(QString &text, QByteArrayView bytes);
// Whether `bytes` hold a byte the code page leaves unassigned (81 8D 8E 8F 90
// 9D 9E: a DOS file's ü or ı), which no text in it holds.
bool holdsUnassigned(QByteArrayView bytes);
} // namespace Windows1254

// What one line's bytes are, for a file that may be UTF-8 or the Turkish code
// page (or both, two files pasted together). A line valid as UTF-8 has two
// readings; the one that is text decides.
namespace LineBytes {
enum class Kind {
    Ascii,    // the same text in either encoding
    Utf8,     // valid UTF-8, and its UTF-8 reading is the text
    // Valid UTF-8, but the code page's reading is Turkish text while the
    // UTF-8 reading holds what no text holds there (KOÇ´UN as "KOǴUN", ALİ’YE
    // with an Arabic letter inside a Latin word).
    CodePage,
    // Valid UTF-8 whose two readings are both text of the code page's own
    // characters (Â before a sign: "KÂ" and a no-break space, or a no-break
    // space alone): the lines around it decide.
    Either,
    NotUtf8,  // breaks UTF-8's rules somewhere
};
Kind of(QByteArrayView line);
// For an Either line where the lines that decided before it and after it
// differ (where one pasted file meets the other): whether it is the code
// page's. Its only bytes past ASCII are Â (C2) before a mark, so the code
// page's reading is a word of capitals ending in Â ("KÂ" and a no-break
// space) when every Â follows a capital; an Â after a small letter, a space, a
// digit, a sign or at the line's start ("Samsung®", "«" and a no-break space:
// "Â«Â OK") is UTF-8's sign.
bool codePageAtSeam(QByteArrayView line);
} // namespace LineBytes
