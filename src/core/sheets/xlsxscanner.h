#pragma once

#include "core/sheets/xlsxcells.h"

#include <QByteArray>
#include <QByteArrayView>

class TableBuilder;

// A sheet's bytes as bytes: where its body begins, where its rows start (so
// that the body can be cut into slices for several threads), and the rows of
// a slice read straight from its UTF-8, for speed. '<' only ever opens markup
// in XML, so a row start tag in the bytes is a row start tag in the document;
// anything unusual (CDATA, comments) makes a slice ill-formed, and the rest of
// the sheet is then read by the XML reader in one stream.
namespace XlsxScanner {

struct SheetLayout {
    qsizetype bodyStart = -1; // just after the sheetData start tag
    QByteArray rowTag;        // "<row" with the document's prefix, if any
    QByteArray closeTag;      // "</sheetData>" with that prefix
};

// Finds the start tag of an element by its name, with any prefix, in a
// document that arrives in pieces: each call looks only at the bytes added
// since the one before (and a few before them, for the prefix), so the search
// costs what was inflated, once. The tag counts once its '>' has come; a '>'
// inside a quoted value does not end it.
class StartTagFinder
{
public:
    struct Tag {
        qsizetype open = -1; // its '<'
        qsizetype end = -1;  // just after its '>'
        QByteArray prefix;   // "" or "x:"
        bool empty = false;  // <x/>
    };

    explicit StartTagFinder(QByteArrayView name) : m_name(name.toByteArray()) {}
    // Whether xml (the bytes of the last call with more added at its end,
    // less what dropped() took from its start) holds the next such tag; the
    // next call looks after it.
    bool find(const QByteArray &xml, Tag *tag);
    // The first byte the next call looks at (the bytes before it can go).
    qsizetype needed() const;
    // The first n bytes of the document were taken away.
    void dropped(qsizetype n);

private:
    QByteArray m_name;
    qsizetype m_from = 0; // where a name may start that was not looked at
    qsizetype m_at = -1;  // a name found whose tag has not ended yet
    qsizetype m_endFrom = 0;
    char m_quote = 0; // the quote of the value m_endFrom is in
};

// Finds the start tag of sheetData as its bytes arrive (see StartTagFinder).
class BodyFinder
{
public:
    // Whether xml holds the start tag of a sheetData that is not empty; then
    // layout says where the body begins.
    bool find(const QByteArray &xml, SheetLayout *layout);

private:
    StartTagFinder m_tags{"sheetData"};
};

// Where the end tag closeTag ("</x:name", without its '>') ends, just after
// its '>', looked for from *from on; -1 when it has not come whole. *from is
// then where the next look starts: no end tag begins before it.
qsizetype endTagEnd(const QByteArray &xml, const QByteArray &closeTag, qsizetype *from);

// The last row start tag in bytes after position 0 and at or after floor
// (the bytes before it were looked at already); -1 when none.
qsizetype lastRowStart(const QByteArray &bytes, const QByteArray &rowTag, qsizetype floor);

// Whether a sheet's head lets its body be read by scanSlice(): UTF-8 (as
// declared or by default).
bool scannable(const QByteArray &head);

// Whether a sheet's head (the document up to the body of sheetData, or the
// whole of it) is taken by the XML reader as far as it goes: no document
// type, no nesting too deep, nothing ill-formed. The byte scanner reads the
// body only; the head is judged here.
bool headReadable(const QByteArray &head);

// The rows of a slice of a sheet body (no prefix on its elements), read from
// its bytes into cells. Anything this reader does not know (comments, CDATA,
// processing instructions, an entity it cannot expand, unknown elements in a
// cell) gives XmlError, and the slice is read by the XML reader instead;
// ill-formed markup gives XmlError as well.
XlsxCells::ParseResult scanSlice(QByteArrayView bytes, const XlsxCells::SheetContext &ctx, TableBuilder *cells);

// The last cell of a sheet's dimension ("A1:T100001"): its 1-based line and
// column; false when the head names none.
bool readDimension(const QByteArray &head, qint64 *lines, int *columns);

} // namespace XlsxScanner
