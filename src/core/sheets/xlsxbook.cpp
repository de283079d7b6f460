#include "core/sheets/xlsxbook.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"

#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamReader>

#include <cstring>
#include <thread>

namespace {

using Failure = SpreadsheetReader::Failure;

// Joins a relationship target to the folder of the part that names it.
QString resolvePart(const QString &baseFolder, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + u'/' + target);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

// Relationship id -> (target, type) of a .rels part.
struct Relationship {
    QString target;
    QString type;
};

bool parseRelationships(const QByteArray &xml, QHash<QString, Relationship> *out)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Relationship") {
            const QXmlStreamAttributes a = reader.attributes();
            out->insert(a.value(QLatin1String("Id")).toString(),
                        {a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("Type")).toString()});
        }
    }
    return !reader.hasError();
}

// Cell texts escape characters that XML cannot carry as _xHHHH_ (and a
// literal "_x" sequence as _x005F_x...).
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : escape.globalMatch(text)) {
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The text of an <si> or <is> element: its <t> runs, without phonetic hints.
QString readRichText(QXmlStreamReader &reader)
{
    QString text;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (reader.name() == u"rPh")
                phonetic = true;
            else if (reader.name() == u"t" && !phonetic) {
                text += decodeEscapes(reader.readElementText());
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (reader.name() == u"rPh")
                phonetic = false;
            break;
        default:
            break;
        }
    }
    return text;
}

// What a sheet's cells need from the rest of the workbook.
struct SheetContext {
    const QStringList &sharedStrings;
    const std::vector<bool> &dateStyles;
    bool date1904;
};

enum class ParseResult { Ok, XmlError, Corrupt, NeedsWholeSheet };

// Reads the rows of a sheet document (or of a slice of it wrapped in the
// sheet's own head and tail) into builder. Rows are placed by their number
// and cells by the column of their reference, in whatever order they come;
// a row or cell without one follows the one before it. In a slice, line
// numbers can only come from the rows' r attributes.
ParseResult parseSheetXml(QXmlStreamReader &reader, const SheetContext &ctx, TableBuilder &builder, bool slice)
{
    enum class Kind { Number, Shared, Inline, Text, Boolean, Error, Date };
    Kind kind = Kind::Number;
    int line = -1;
    int col = -1;
    int style = 0;
    QString value;
    bool inSheetData = false;

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (!inSheetData) {
                if (name == u"sheetData")
                    inSheetData = true;
                continue;
            }
            if (name == u"c") {
                const QXmlStreamAttributes a = reader.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                if (ref.isEmpty()) {
                    ++col;
                } else {
                    int refRow = 0;
                    if (!CellFormat::parseCellRef(ref, &col, &refRow))
                        return ParseResult::Corrupt;
                }
                if (col >= CellFormat::MaxColumns)
                    return ParseResult::Corrupt;
                const QStringView t = a.value(QLatin1String("t"));
                if (t.isEmpty() || t == u"n")
                    kind = Kind::Number;
                else if (t == u"s")
                    kind = Kind::Shared;
                else if (t == u"inlineStr")
                    kind = Kind::Inline;
                else if (t == u"b")
                    kind = Kind::Boolean;
                else if (t == u"e")
                    kind = Kind::Error;
                else if (t == u"d")
                    kind = Kind::Date;
                else
                    kind = Kind::Text; // "str": a formula's text result
                const QStringView s = a.value(QLatin1String("s"));
                style = s.isEmpty() ? 0 : s.toInt();
                value.clear();
            } else if (name == u"v") {
                value = reader.readElementText();
            } else if (name == u"is") {
                value = readRichText(reader);
            } else if (name == u"row") {
                const QStringView r = reader.attributes().value(QLatin1String("r"));
                if (r.isEmpty()) {
                    if (slice)
                        return ParseResult::NeedsWholeSheet;
                    ++line;
                } else {
                    bool ok = false;
                    const int number = r.toInt(&ok);
                    if (!ok || number < 1)
                        return ParseResult::Corrupt;
                    line = number - 1;
                }
                // No sheet is longer; such a number would only fill memory.
                if (line >= CellFormat::MaxRows)
                    return ParseResult::Corrupt;
                col = -1;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            if (name == u"c") {
                if (value.isEmpty())
                    continue;
                QString text;
                switch (kind) {
                case Kind::Shared: {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    if (!ok || i < 0 || i >= ctx.sharedStrings.size())
                        return ParseResult::Corrupt;
                    text = ctx.sharedStrings.at(i);
                    break;
                }
                case Kind::Number:
                    if (style > 0 && std::size_t(style) < ctx.dateStyles.size() && ctx.dateStyles[std::size_t(style)]) {
                        bool ok = false;
                        const double serial = value.toDouble(&ok);
                        text = ok ? CellFormat::serialDateText(serial, ctx.date1904) : value;
                    } else {
                        text = CellFormat::numberText(value);
                    }
                    break;
                case Kind::Boolean:
                    text = value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
                    break;
                case Kind::Date:
                    text = CellFormat::isoDateText(value);
                    break;
                case Kind::Text:
                    text = decodeEscapes(std::move(value));
                    break;
                case Kind::Inline:
                case Kind::Error:
                    text = std::move(value);
                    break;
                }
                builder.setCell(line, col, std::move(text));
                value = QString();
            } else if (name == u"sheetData") {
                return ParseResult::Ok;
            }
        }
    }
    return reader.hasError() ? ParseResult::XmlError : ParseResult::Ok;
}

// Where the rows of a sheet document lie, so that slices of them can be read
// on several threads. Found by bytes: '<' only ever opens markup in XML, so a
// row start tag in the bytes is a row start tag in the document; anything
// unusual (CDATA, comments) makes a slice ill-formed and the whole sheet is
// then read in one piece.
struct SheetLayout {
    qsizetype bodyStart = -1; // just after the sheetData start tag
    qsizetype bodyEnd = -1;   // at its end tag
    QByteArray rowTag;        // "<row" with the document's prefix, if any
};

bool findLayout(const QByteArray &xml, SheetLayout *layout)
{
    const qsizetype name = xml.indexOf("sheetData");
    if (name < 1)
        return false;
    qsizetype open = name - 1;
    while (open >= 0 && xml.at(open) != '<')
        --open;
    if (open < 0 || name - open > 32)
        return false;
    const QByteArray prefix = xml.mid(open + 1, name - open - 1); // "" or "x:"
    if (!prefix.isEmpty() && !prefix.endsWith(':'))
        return false;
    const qsizetype close = xml.indexOf('>', name);
    if (close < 0 || xml.at(close - 1) == '/')
        return false;
    const QByteArray endTag = "</" + prefix + "sheetData>";
    const qsizetype end = xml.lastIndexOf(endTag);
    if (end < close)
        return false;
    layout->bodyStart = close + 1;
    layout->bodyEnd = end;
    layout->rowTag = "<" + prefix + "row";
    return true;
}

// The first row start tag at or after from, before limit; -1 when none.
qsizetype nextRowStart(const QByteArray &xml, const QByteArray &rowTag, qsizetype from, qsizetype limit)
{
    while (from < limit) {
        const qsizetype at = xml.indexOf(rowTag, from);
        if (at < 0 || at >= limit)
            return -1;
        const char after = at + rowTag.size() < xml.size() ? xml.at(at + rowTag.size()) : '\0';
        if (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n' || after == '\r')
            return at;
        from = at + rowTag.size();
    }
    return -1;
}

// Serves pieces of memory one after the other without copying them, so that a
// reader takes them in small blocks instead of decoding them all at once.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        qint64 n = 0;
        for (const QByteArrayView &p : m_pieces)
            n += p.size();
        return n;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_piece < m_pieces.size()) {
            const QByteArrayView piece = m_pieces[m_piece];
            const qint64 n = std::min<qint64>(maxSize - done, piece.size() - m_offset);
            std::memcpy(data + done, piece.data() + m_offset, std::size_t(n));
            done += n;
            m_offset += n;
            if (m_offset >= piece.size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return done > 0 || m_piece < m_pieces.size() ? done : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<QByteArrayView> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_offset = 0;
};

// Reads the sheet body in slices on several threads into builder; false when
// it has to be read whole instead (a row without a number, a slice that is no
// well-formed piece of XML). *corrupt when a slice found damage.
bool readInSlices(const QByteArray &xml, const SheetContext &ctx, const SpreadsheetReader::Options &options,
                  TableBuilder &builder, int *slices, bool *corrupt)
{
    const int threads = options.workers > 0 ? options.workers : std::max(1, QThread::idealThreadCount());
    const qsizetype minSlice = std::max<qsizetype>(1, options.minSliceBytes);
    SheetLayout layout;
    if (threads < 2 || xml.size() < 2 * minSlice || !findLayout(xml, &layout))
        return false;
    const qsizetype body = layout.bodyEnd - layout.bodyStart;
    const int count = int(std::min<qsizetype>(threads, std::max<qsizetype>(1, body / minSlice)));
    std::vector<qsizetype> cuts{layout.bodyStart};
    for (int s = 1; s < count; ++s) {
        const qsizetype at = nextRowStart(xml, layout.rowTag, layout.bodyStart + body * s / count, layout.bodyEnd);
        if (at > cuts.back())
            cuts.push_back(at);
    }
    cuts.push_back(layout.bodyEnd);
    if (cuts.size() <= 2)
        return false;

    std::vector<TableBuilder> builders(cuts.size() - 1);
    std::vector<ParseResult> results(cuts.size() - 1, ParseResult::Ok);
    std::vector<std::thread> workers;
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
        workers.emplace_back([&, s] {
            PiecesDevice doc({QByteArrayView(xml.constData(), layout.bodyStart),
                              QByteArrayView(xml.constData() + cuts[s], cuts[s + 1] - cuts[s]),
                              QByteArrayView(xml.constData() + layout.bodyEnd, xml.size() - layout.bodyEnd)});
            QXmlStreamReader reader(&doc);
            results[s] = parseSheetXml(reader, ctx, builders[s], true);
        });
    }
    for (std::thread &t : workers)
        t.join();
    for (ParseResult r : results) {
        if (r == ParseResult::Corrupt) {
            *corrupt = true;
            return false;
        }
        if (r != ParseResult::Ok)
            return false;
    }
    for (TableBuilder &b : builders)
        builder.append(std::move(b));
    *slices = int(builders.size());
    return true;
}

} // namespace

XlsxBook::XlsxBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_options(options), m_zip(path)
{
}

// The whole of a part, inflated up to the bound. The size a zip entry declares
// may lie, so the bound is held while inflating too.
XlsxBook::Failure XlsxBook::readPart(const QString &name, QByteArray *data)
{
    data->clear();
    if (!m_zip.locate(name, Qt::CaseInsensitive))
        return Failure::Corrupt;
    const qint64 bound = m_options.maxPartBytes;
    const qint64 declared = m_zip.declaredSize();
    if (declared > bound)
        return Failure::TooLarge;
    if (!m_zip.openEntry())
        return Failure::Corrupt;
    if (declared > 0)
        data->reserve(qsizetype(declared));
    constexpr qint64 block = 1 << 20;
    qint64 size = 0;
    for (;;) {
        const qint64 want = std::min(block, bound + 1 - size);
        data->resize(qsizetype(size + want));
        const qint64 n = m_zip.read(data->data() + size, want);
        if (n < 0) {
            m_zip.closeEntry();
            data->clear();
            return Failure::Corrupt;
        }
        size += n;
        if (size > bound) {
            m_zip.closeEntry();
            data->clear();
            return Failure::TooLarge;
        }
        if (n == 0)
            break;
    }
    data->resize(qsizetype(size));
    if (!m_zip.closeEntry()) {
        data->clear();
        return Failure::Corrupt;
    }
    return Failure::None;
}

XlsxBook::Failure XlsxBook::open()
{
    if (!m_zip.isOpen())
        return Failure::Corrupt;

    // The package names its workbook part; xl/workbook.xml when it does not.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QByteArray data;
    QHash<QString, Relationship> rels;
    Failure failure = readPart(QStringLiteral("_rels/.rels"), &data);
    if (failure == Failure::TooLarge)
        return failure;
    if (failure == Failure::None && parseRelationships(data, &rels)) {
        for (const Relationship &r : std::as_const(rels)) {
            if (r.type.endsWith(u"/officeDocument")) {
                workbookPart = resolvePart(QString(), r.target);
                break;
            }
        }
    }
    if ((failure = readPart(workbookPart, &data)) != Failure::None)
        return failure;

    QStringList names;
    QStringList ids;
    {
        QXmlStreamReader reader(data);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"workbookPr") {
                const QStringView v = reader.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (reader.name() == u"sheet") {
                const QXmlStreamAttributes a = reader.attributes();
                names.append(a.value(QLatin1String("name")).toString());
                QString id;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == u"id") // r:id, whatever prefix the file gave it
                        id = attr.value().toString();
                }
                ids.append(id);
            }
        }
        if (reader.hasError() || names.isEmpty())
            return Failure::Corrupt;
    }

    rels.clear();
    if ((failure = readPart(relsOf(workbookPart), &data)) != Failure::None)
        return failure;
    if (!parseRelationships(data, &rels))
        return Failure::Corrupt;
    const QString base = folderOf(workbookPart);
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type.endsWith(u"/sharedStrings"))
            m_sharedStringsPart = resolvePart(base, r.target);
        else if (r.type.endsWith(u"/styles"))
            m_stylesPart = resolvePart(base, r.target);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto r = rels.constFind(ids.at(i));
        // Chart sheets and dialog sheets hold no cells; only worksheets are listed.
        if (r == rels.cend() || !r->type.endsWith(u"/worksheet"))
            continue;
        m_sheetNames.append(names.at(i));
        m_sheetParts.append(resolvePart(base, r->target));
    }
    return m_sheetNames.isEmpty() ? Failure::Corrupt : Failure::None;
}

XlsxBook::Failure XlsxBook::loadTables()
{
    if (m_tablesLoaded)
        return Failure::None;
    QByteArray data;
    if (!m_sharedStringsPart.isEmpty()) {
        const Failure failure = readPart(m_sharedStringsPart, &data);
        if (failure == Failure::TooLarge)
            return failure;
        QXmlStreamReader reader(data);
        while (failure == Failure::None && !reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                if (reader.name() == u"sst") {
                    // The count is only a hint: never reserve more than the part could hold.
                    bool ok = false;
                    const int count = reader.attributes().value(QLatin1String("uniqueCount")).toInt(&ok);
                    if (ok && count > 0 && count < data.size() / 8)
                        m_sharedStrings.reserve(count);
                } else if (reader.name() == u"si") {
                    m_sharedStrings.append(readRichText(reader));
                }
            }
        }
        if (reader.hasError())
            return Failure::Corrupt;
    }
    if (!m_stylesPart.isEmpty()) {
        const Failure failure = readPart(m_stylesPart, &data);
        if (failure == Failure::TooLarge)
            return failure;
        QHash<int, bool> customDate;
        bool inCellXfs = false;
        QXmlStreamReader reader(data);
        while (failure == Failure::None && !reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (reader.name() == u"numFmt") {
                    const QXmlStreamAttributes a = reader.attributes();
                    customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      CellFormat::isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
                } else if (reader.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && reader.name() == u"xf") {
                    const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
                    const auto custom = customDate.constFind(id);
                    m_dateStyles.push_back(custom != customDate.cend() ? custom.value() : CellFormat::isDateFormatId(id));
                }
            } else if (token == QXmlStreamReader::EndElement && reader.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (reader.hasError())
            return Failure::Corrupt;
    }
    m_tablesLoaded = true;
    return Failure::None;
}

XlsxBook::Failure XlsxBook::readSheet(int index, SpreadsheetReader::Table *table, int *slices)
{
    *slices = 0;
    Failure failure = loadTables();
    if (failure != Failure::None)
        return failure;
    QByteArray xml;
    if ((failure = readPart(m_sheetParts.at(index), &xml)) != Failure::None)
        return failure;
    const SheetContext ctx{m_sharedStrings, m_dateStyles, m_date1904};

    TableBuilder builder;
    bool corrupt = false;
    if (!readInSlices(xml, ctx, m_options, builder, slices, &corrupt)) {
        if (corrupt)
            return Failure::Corrupt;
        PiecesDevice doc({QByteArrayView(xml)});
        QXmlStreamReader reader(&doc);
        if (parseSheetXml(reader, ctx, builder, false) != ParseResult::Ok)
            return Failure::Corrupt;
        *slices = 1;
    }
    xml = QByteArray();
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}
