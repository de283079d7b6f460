#include "core/sheets/xlsxworkbook.h"

#include "core/sheets/xlsxpart.h"
#include "core/sheets/xlsxsections.h"
#include "core/sheets/zipreader.h"

#include <QDir>
#include <QHash>
#include <QXmlStreamReader>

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

// Room enough for one entry of a sheet list (a name of up to 31 characters,
// each of them an entity perhaps, its ids and state) and for one relationship
// (its id, the URI of its type and the path of a part): a sheet list or a
// relationships part takes no more than this for each of the package's
// entries, after a head of headBytes (declarations, the root's start tag with
// its namespaces, the workbook's properties).
constexpr qint64 entryBytes = 1024;
constexpr qint64 headBytes = 64 << 10;

// A relationship of a .rels part: the part it leads to and its type.
struct Relationship {
    QString target;
    QString type;
};

// The relationships of a .rels part whose type ends in one of kinds and whose
// target (joined to baseFolder) is a part of the package, by id. Every
// relationship to a part of the package needs a part of its own: there are no
// more of them than the package has entries, and the part takes no more than
// room for that many.
Failure readRelationships(ZipReader &zip, ReadTicker &ticker, const QString &relsPart, const QString &baseFolder,
                          const QStringList &kinds, qint64 bound, XlsxBudget &budget,
                          QHash<QString, Relationship> *out)
{
    const qint64 entries = zip.entryCount();
    XlsxXmlPart part(zip, ticker);
    if (const Failure failure = part.open(relsPart, std::min(bound, headBytes + entries * entryBytes));
        failure != Failure::None)
        return failure;
    OutsideXml &xml = part.xml();
    QXmlStreamReader &reader = part.reader();
    qint64 internal = 0;
    while (!reader.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (a.value(QLatin1String("TargetMode")) == u"External")
            continue;
        if (++internal > entries)
            return Failure::TooLarge;
        const QStringView type = a.value(QLatin1String("Type"));
        if (std::none_of(kinds.cbegin(), kinds.cend(), [type](const QString &k) { return type.endsWith(k); }))
            continue;
        const Relationship r{resolvePart(baseFolder, a.value(QLatin1String("Target")).toString()), type.toString()};
        if (!zip.contains(r.target))
            continue; // leads nowhere
        const QString id = a.value(QLatin1String("Id")).toString();
        if (!budget.take(XlsxBudget::cost(id) + XlsxBudget::cost(r.target) + XlsxBudget::cost(r.type)))
            return Failure::TooLarge;
        out->insert(id, r);
    }
    return part.outcome();
}

} // namespace

XlsxWorkbook::Failure XlsxWorkbook::read(ZipReader &zip, ReadTicker &ticker, XlsxBudget &budget, qint64 bound,
                                         XlsxWorkbook *out)
{
    // The package names its workbook part; xl/workbook.xml when it does not.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QHash<QString, Relationship> rels;
    {
        const QString packageRels = QStringLiteral("_rels/.rels");
        const Failure failure = readRelationships(zip, ticker, packageRels, QString(),
                                                  {QStringLiteral("/officeDocument")}, bound, budget, &rels);
        // Without the package's relationships the workbook is where Excel puts it;
        // relationships that are there but cannot be read are damage.
        if (failure != Failure::None && zip.contains(packageRels))
            return failure;
        if (failure == Failure::None && !rels.isEmpty())
            workbookPart = rels.cbegin()->target;
    }

    // Every sheet has a part of its own: the list names no more sheets than
    // the package has entries. Only the sheet list and the workbook's
    // properties are read as XML; what comes before them (file version,
    // views, protection …) is passed over.
    QStringList names;
    QStringList ids;
    {
        const qint64 maxSheets = zip.entryCount();
        XlsxPart part(zip, ticker);
        if (const Failure failure = part.open(workbookPart, bound); failure != Failure::None)
            return failure;
        const auto start = [&](QXmlStreamReader &reader) {
            if (reader.name() == u"workbookPr") {
                const QStringView v = reader.attributes().value(QLatin1String("date1904"));
                out->date1904 = v == u"1" || v == u"true";
            } else if (reader.name() == u"sheet") {
                if (names.size() >= maxSheets)
                    return Failure::TooLarge;
                const QXmlStreamAttributes a = reader.attributes();
                names.append(a.value(QLatin1String("name")).toString());
                QString id;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == u"id") // r:id, whatever prefix the file gave it
                        id = attr.value().toString();
                }
                ids.append(id);
                if (!budget.take(XlsxBudget::cost(names.constLast()) + XlsxBudget::cost(id)))
                    return Failure::TooLarge;
            }
            return Failure::None;
        };
        if (const Failure failure = XlsxSections::read(part, {"workbook", "workbookPr", "sheets"},
                                                       headBytes + maxSheets * entryBytes, start);
            failure != Failure::None)
            return failure;
        if (names.isEmpty())
            return Failure::Corrupt;
    }

    rels.clear();
    const QString base = folderOf(workbookPart);
    if (const Failure failure = readRelationships(zip, ticker, relsOf(workbookPart), base,
                                                  {QStringLiteral("/worksheet"), QStringLiteral("/sharedStrings"),
                                                   QStringLiteral("/styles")},
                                                  bound, budget, &rels);
        failure != Failure::None)
        return failure;
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type.endsWith(u"/sharedStrings"))
            out->sharedStringsPart = r.target;
        else if (r.type.endsWith(u"/styles"))
            out->stylesPart = r.target;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto r = rels.constFind(ids.at(i));
        // Chart sheets and dialog sheets hold no cells; only worksheets are listed.
        if (r == rels.cend() || !r->type.endsWith(u"/worksheet"))
            continue;
        out->sheetNames.append(names.at(i));
        out->sheetParts.append(r->target);
    }
    return out->sheetNames.isEmpty() ? Failure::Corrupt : Failure::None;
}
