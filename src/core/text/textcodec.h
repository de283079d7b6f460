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

// What one line's bytes are, for a file without a byte order mark that may be
// UTF-8 or the Turkish code page (or both, two files pasted together).
namespace LineBytes {
enum class Kind {
    Ascii,      // the same text in either encoding
    Utf8,       // valid UTF-8 whose letters are text a Turkish file holds, or words of another script
    // Valid UTF-8, but each of its sequences is two bytes that read as one
    // letter outside the code page (U+0745 from "İ…") and are in the code page
    // a capital and a mark, what AutoCorrect writes (’ … “ ” a no-break space).
    LookalikeUtf8,
    NotUtf8,    // breaks UTF-8's rules somewhere
};
Kind of(QByteArrayView line);
} // namespace LineBytes
