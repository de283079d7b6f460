/*
 * Wraps a borrowed QXmlStreamReader so that every token passes through readNext. readNext counts
 * element depth and turns a DTD, an entity reference or too deep a nesting into a lasting refusal.
 * The other readers loop over readNext, so they keep the same checks. Once refuse has run, every
 * later call returns Invalid at once.
 */
#include "core/text/outsidexml.h"

OutsideXml::OutsideXml(QXmlStreamReader &reader, int maxDepth) : m_reader(reader), m_maxDepth(maxDepth)
{
    // Qt expands no external entity; internal ones are refused with the DTD
    // that declares them, so this bound only backs that up.
    m_reader.setEntityExpansionLimit(0);
}

void OutsideXml::refuse(Refusal why, const QString &text)
{
    // Only the first reason is kept, so refusal() still names what stopped the reading when later
    // steps refuse again.
    if (m_refusal == Refusal::None)
        m_refusal = why;
    m_reader.raiseError(text);
}

QXmlStreamReader::TokenType OutsideXml::readNext()
{
    if (m_refusal != Refusal::None)
        return QXmlStreamReader::Invalid;
    const auto token = m_reader.readNext();
    switch (token) {
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
        refuse(Refusal::DocumentType, QStringLiteral("document type declaration"));
        return QXmlStreamReader::Invalid;
    case QXmlStreamReader::StartElement:
        // Depth rises before the check: with the bound 64 the root is depth 1, and the 65th nested
        // start element is refused.
        if (++m_depth > m_maxDepth) {
            refuse(Refusal::TooDeep, QStringLiteral("elements nested too deep"));
            return QXmlStreamReader::Invalid;
        }
        break;
    case QXmlStreamReader::EndElement:
        --m_depth;
        break;
    default:
        break;
    }
    return token;
}

bool OutsideXml::readNextStartElement()
{
    while (true) {
        const auto token = readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        // An EndElement means the current element closed with no further child, and readNext has
        // already lowered the depth.
        if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::Invalid
            || token == QXmlStreamReader::EndDocument || m_reader.atEnd())
            return false;
    }
}

void OutsideXml::skipCurrentElement()
{
    // Stops when the matching end brings depth below the start: from depth 3, a child goes to 4
    // and back to 3, and the own end gives 2.
    const int until = m_depth - 1;
    while (m_depth > until) {
        const auto token = readNext();
        if (token == QXmlStreamReader::Invalid || m_reader.atEnd())
            return;
    }
}

QString OutsideXml::readElementText(qsizetype maxChars)
{
    QString text;
    const int until = m_depth - 1;
    while (m_depth > until) {
        const auto token = readNext();
        if (token == QXmlStreamReader::Invalid || m_reader.atEnd())
            break;
        if (token == QXmlStreamReader::Characters) {
            const auto piece = m_reader.text();
            // The check runs before appending, so the result never passes maxChars; on refusal it
            // holds only the earlier pieces.
            if (text.size() + piece.size() > maxChars) {
                refuse(Refusal::TextTooLong, QStringLiteral("text too long"));
                break;
            }
            text.append(piece);
        }
    }
    return text;
}
