/*
 * Reads and masks the XML the simulated services exchange. readFlatDocument walks a request's root
 * and its direct children with QXmlStreamReader, turning each child into a Field and each
 * <Message> under <Messages> into a SentMessage. maskPasswords reads the same text only to find
 * the character ranges of password values, then replaces them in a copy from the end backwards.
 * maskQueryPassword does the same for URL query parameters. The functions share no state and can
 * be called in any order.
 */
#include "provider-sim/simxml.h"

#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>

namespace SimXml {

QString readFlatDocument(const QByteArray &body, QList<Field> *fields, QString *error)
{
    QXmlStreamReader xml(body);
    QString root;
    // An empty body or one that is not XML fails here, before any field is read.
    if (!xml.readNextStartElement()) {
        *error = QStringLiteral("not well-formed: ") + xml.errorString();
        return {};
    }
    root = xml.name().toString();
    // readNextStartElement returns false at the root's end tag, so only direct children are
    // visited; a child holding elements makes readElementText fail, and that error is reported
    // after the loop.
    while (xml.readNextStartElement()) {
        Field f;
        f.name = xml.name().toString();
        if (f.name == u"Messages") {
            while (xml.readNextStartElement()) {
                if (xml.name() != u"Message") {
                    *error = QStringLiteral("unexpected element in Messages: ") + xml.name().toString();
                    return {};
                }
                ProviderSimulator::SentMessage m;
                // The flags keep the order: one Mesgbody first, then one Number. A Number before
                // the Mesgbody, or a second Mesgbody, is rejected.
                bool body = false, number = false;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"Mesgbody" && !body && !number) {
                        m.text = xml.readElementText();
                        body = true;
                    } else if (xml.name() == u"Number" && body && !number) {
                        m.number = xml.readElementText();
                        number = true;
                    } else {
                        *error = QStringLiteral("unexpected element in Message: ") + xml.name().toString();
                        return {};
                    }
                }
                // An empty <Message/>, or one with only a Mesgbody, ends here.
                if (!body || !number) {
                    *error = QStringLiteral("Message needs Mesgbody then Number");
                    return {};
                }
                f.messages << m;
            }
        } else {
            f.text = xml.readElementText();
        }
        // A field whose text could not be read is not appended.
        if (xml.hasError())
            break;
        fields->append(f);
    }
    // Anything after the root element is an error as well.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError()) {
        *error = QStringLiteral("not well-formed: ") + xml.errorString();
        return {};
    }
    // Fields appended before a later error stay in *fields even when an empty root is returned.
    return root;
}

namespace {
bool isPasswordName(QStringView name)
{
    return name.compare(u"password", Qt::CaseInsensitive) == 0;
}
} // namespace

QString maskPasswords(const QString &body)
{
    // Ranges of the original text to replace, found by reading the document: the
    // reader knows where each element and attribute is, whatever blanks, quotes or
    // entities the sender used.
    struct Range
    {
        qsizetype from;
        qsizetype to;
    };
    QList<Range> ranges;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const qsizetype tagEnd = xml.characterOffset(); // just after the start tag's '>'
        // Searching back from just before that offset finds the '<' that opens this start tag,
        // since a well-formed tag holds no unescaped '<'.
        const qsizetype tagStart = body.lastIndexOf(QLatin1Char('<'), tagEnd - 1);
        // The tag is well-formed (the reader accepted it): name, then attributes
        // name = "value" with blanks allowed around '='.
        qsizetype p = tagStart + 1;
        auto skipBlanks = [&] {
            while (p < tagEnd && body.at(p).isSpace())
                ++p;
        };
        // Steps over the element's own name, so it is never taken for an attribute.
        while (p < tagEnd && !body.at(p).isSpace() && body.at(p) != QLatin1Char('>') && body.at(p) != QLatin1Char('/'))
            ++p;
        for (;;) {
            skipBlanks();
            if (p >= tagEnd || body.at(p) == QLatin1Char('>') || body.at(p) == QLatin1Char('/'))
                break;
            const qsizetype nameStart = p;
            while (p < tagEnd && !body.at(p).isSpace() && body.at(p) != QLatin1Char('='))
                ++p;
            const QStringView name = QStringView(body).sliced(nameStart, p - nameStart);
            skipBlanks();
            // Well-formed XML puts an '=' here, and after it the opening quote.
            ++p; // '='
            skipBlanks();
            // The value runs to the next quote of the same kind, so a double-quoted value holding
            // a single quote is masked whole.
            const QChar quote = body.at(p);
            const qsizetype close = body.indexOf(quote, p + 1);
            // Only the local part is compared: "x:Password" gives "Password". With no ':', indexOf
            // gives -1 and mid(0) keeps the whole name.
            const QStringView local = name.mid(name.indexOf(QLatin1Char(':')) + 1);
            // The range starts after the opening quote and ends at the closing one, so the quotes
            // stay.
            if (isPasswordName(local))
                ranges << Range{p + 1, close};
            p = close + 1;
        }
        if (isPasswordName(xml.name())) {
            // This moves the reader past the element's end tag, child elements included, so
            // nothing inside the element is visited. The last "</" before the new offset is where
            // its end tag starts.
            xml.skipCurrentElement();
            if (xml.hasError())
                break;
            const qsizetype endTagStart = body.lastIndexOf(QStringLiteral("</"), xml.characterOffset() - 1);
            // A self-closing <Password/> has '/' just before its '>', so nothing is added. For
            // "<Password>abc</Password>", tagEnd is at 'a' and endTagStart is at the end tag's
            // '<', so "abc" is masked.
            if (endTagStart >= tagEnd && body.at(tagEnd - 2) != QLatin1Char('/'))
                ranges << Range{tagEnd, endTagStart};
        }
    }
    // After a parse error no ranges are used at all: the body is replaced by its length when it
    // mentions "password" in any case, and otherwise returned unchanged.
    if (xml.hasError()) {
        if (body.contains(QLatin1String("password"), Qt::CaseInsensitive))
            return QStringLiteral("*** (not well-formed XML, %1 characters)").arg(body.size());
        return body;
    }
    // Replacing from the largest start down keeps the offsets of the ranges still to come valid
    // while each replacement changes the length.
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.from > b.from; });
    QString out = body;
    for (const Range &r : std::as_const(ranges))
        out.replace(r.from, r.to - r.from, QStringLiteral("***"));
    return out;
}

QString maskQueryPassword(const QUrl &url)
{
    // The web client's address once carried the password, and an old client may still send it.
    QUrlQuery query(url);
    // Names and values are compared and shown decoded. The parts are joined again without
    // re-encoding, so a value holding '&' or '=' appears as it is.
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto &item : items) {
        if (isPasswordName(item.first))
            item.second = QStringLiteral("***");
    }
    QStringList parts;
    for (const auto &item : std::as_const(items))
        parts << item.first + QLatin1Char('=') + item.second;
    return parts.join(QLatin1Char('&'));
}

} // namespace SimXml
