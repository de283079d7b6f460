#pragma once

#include <QString>
#include <QXmlStreamReader>

// The one way XML that came from outside the program is read: a workbook's
// parts, every reply of the provider and its configuration, inbound, report
// and MMS services. It walks a QXmlStreamReader token by token and stops it
// with an error
//  - at a document type declaration, before any entity it declares can be
//    expanded (a package part must hold none, and no service writes one);
//  - when elements nest deeper than the bound (no document we read nests more
//    than a handful of levels; a deep one is an attack on memory or stack);
//  - when the text of one element grows past the caller's bound.
// Nothing here recurses on the input, so a hostile document costs no more than
// its own size.
class OutsideXml
{
public:
    enum class Refusal { None, DocumentType, TooDeep, TextTooLong };

    static constexpr int DefaultMaxDepth = 64;

    explicit OutsideXml(QXmlStreamReader &reader, int maxDepth = DefaultMaxDepth);

    // The next token, as QXmlStreamReader::readNext, or Invalid once refused.
    QXmlStreamReader::TokenType readNext();
    // Moves to the next start element inside the current one; false at the
    // current element's end, at the document's end or on an error.
    bool readNextStartElement();
    // Skips the rest of the current element (its children included).
    void skipCurrentElement();
    // The text of the current start element and of every element inside it,
    // joined; the reader ends on its end element. Past maxChars the reading
    // is refused as TextTooLong.
    QString readElementText(qsizetype maxChars = DefaultMaxText);

    // Depth of the current element: 1 on the root's start.
    int depth() const { return m_depth; }
    bool atEnd() const { return m_reader.atEnd(); }
    bool hasError() const { return m_reader.hasError(); }
    Refusal refusal() const { return m_refusal; }
    QXmlStreamReader &reader() { return m_reader; }

    static constexpr qsizetype DefaultMaxText = 64 * 1024 * 1024;

private:
    void refuse(Refusal why, const QString &text);

    QXmlStreamReader &m_reader;
    int m_maxDepth;
    int m_depth = 0;
    Refusal m_refusal = Refusal::None;
};
