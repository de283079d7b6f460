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
} // namespace LineBytes
