#include "core/sheets/xlsxsections.h"

#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxscanner.h"
#include "core/text/outsidexml.h"

namespace XlsxSections {

namespace {

// Takes the XML reader's tokens as bytes are given to it, up to the end of
// the last section (or of the root, when the part is given whole).
class Tokens
{
public:
    Tokens(QByteArrayView last, const Start &start) : m_last(QString::fromLatin1(last)), m_start(start) {}

    // Takes the tokens of what the reader was given: None while it wants
    // more (or once done()).
    Failure take(OutsideXml &xml)
    {
        QXmlStreamReader &reader = xml.reader();
        while (!m_done) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                return reader.error() == QXmlStreamReader::PrematureEndOfDocumentError ? Failure::None
                                                                                        : Failure::Corrupt;
            if (token == QXmlStreamReader::StartElement) {
                ++m_depth;
                if (const Failure failure = m_start(reader); failure != Failure::None)
                    return failure;
            } else if (token == QXmlStreamReader::EndElement) {
                m_done = --m_depth == 0 || reader.name() == m_last;
            }
        }
        return Failure::None;
    }
    bool done() const { return m_done; }

private:
    const QString m_last;
    const Start &m_start;
    int m_depth = 0;
    bool m_done = false;
};

} // namespace

Failure read(XlsxPart &part, const Names &names, qint64 maxGiven, const Start &start)
{
    using XlsxScanner::StartTagFinder;
    Tokens tokens(names.last, start);
    QXmlStreamReader reader;
    OutsideXml outside(reader);
    qint64 given = 0;
    QByteArray xml; // inflated, from the first byte still wanted
    qsizetype from = 0; // the bytes of xml before this were given on
    const auto give = [&](qsizetype begin, qsizetype end) {
        from = end;
        if ((given += end - begin) > maxGiven)
            return Failure::TooLarge;
        reader.addData(xml.mid(begin, end - begin));
        return tokens.take(outside);
    };

    enum class At { Head, Whole, Root, Sections, First, Last } at = At::Head;
    StartTagFinder root(names.root), first(names.first), last(names.last);
    StartTagFinder::Tag firstTag, lastTag;
    bool firstFound = false, firstRead = false, lastFound = false;
    QByteArray closeTag;
    qsizetype closeFrom = 0;
    for (bool ended = false; !ended;) {
        const qint64 n = part.readInto(xml, 1 << 20);
        if (n < 0)
            return part.failure();
        ended = n == 0;
        if (at == At::Head && (xml.size() >= 4096 || ended))
            at = XlsxScanner::scannable(xml.left(4096)) ? At::Root : At::Whole;
        Failure failure = Failure::None;
        for (bool moved = true; moved && failure == Failure::None && !tokens.done();) {
            moved = false;
            StartTagFinder::Tag tag;
            switch (at) {
            case At::Head:
                break;
            case At::Whole:
            case At::Last:
                failure = give(from, xml.size());
                break;
            case At::Root:
                // Everything before the root (declarations, a document type)
                // goes to the reader, which judges it.
                if (!root.find(xml, &tag)) {
                    failure = give(from, std::max(from, root.needed()));
                    break;
                }
                failure = give(from, tag.end);
                if (failure != Failure::None || tag.empty)
                    return failure; // refused, or nothing in it
                at = At::Sections;
                moved = true;
                break;
            case At::Sections:
                firstFound = firstFound || (!firstRead && first.find(xml, &firstTag));
                lastFound = lastFound || last.find(xml, &lastTag);
                if (lastFound && (!firstFound || lastTag.open < firstTag.open)) {
                    // The first section comes before the last, or not at all.
                    failure = give(lastTag.open, lastTag.end);
                    if (lastTag.empty)
                        return failure;
                    at = At::Last;
                    moved = true;
                } else if (firstFound) {
                    failure = give(firstTag.open, firstTag.end);
                    firstFound = false;
                    firstRead = true;
                    closeFrom = firstTag.end;
                    closeTag = "</" + firstTag.prefix + names.first.toByteArray();
                    at = firstTag.empty ? At::Sections : At::First;
                    moved = true;
                }
                break;
            case At::First: {
                const qsizetype end = XlsxScanner::endTagEnd(xml, closeTag, &closeFrom);
                failure = give(from, end < 0 ? closeFrom : end);
                if (end >= 0) {
                    // A last section's tag seen inside the first was none.
                    lastFound = lastFound && lastTag.open >= end;
                    at = At::Sections;
                    moved = true;
                }
                break;
            }
            }
        }
        if (failure != Failure::None)
            return failure;
        if (tokens.done())
            return Failure::None;
        // Keep only what is still to be looked at.
        qsizetype drop = from;
        if (at == At::Head)
            drop = 0;
        else if (at == At::Root)
            drop = root.needed();
        else if (at == At::Sections)
            drop = std::min(last.needed(), firstRead ? xml.size() : first.needed());
        xml.remove(0, drop);
        for (StartTagFinder *finder : {&root, &first, &last})
            finder->dropped(drop);
        from = std::max<qsizetype>(0, from - drop);
        firstTag.open -= drop;
        lastTag.open -= drop;
        closeFrom -= drop;
        if (xml.size() > maxGiven) // a start tag that never ends
            return Failure::TooLarge;
    }
    // The part ended inside a section, or before the end of its XML.
    if (at == At::First || at == At::Last || at == At::Whole)
        return Failure::Corrupt;
    return part.finish();
}

} // namespace XlsxSections
