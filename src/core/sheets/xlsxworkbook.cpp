#include "core/sheets/xlsxworkbook.h"

#include "core/sheets/xlsxpart.h"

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

// Relationship id -> (target, type) of a .rels part.
struct Relationship {
    QString target;
    QString type;
};

// The relationships of a .rels part whose type ends in one of kinds.
Failure readRelationships(XlsxXmlPart &part, const QStringList &kinds, XlsxBudget &budget,
                          QHash<QString, Relationship> *out)
{
    QXmlStreamReader &reader = part.reader();
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        const QStringView type = a.value(QLatin1String("Type"));
        if (std::none_of(kinds.cbegin(), kinds.cend(), [type](const QString &k) { return type.endsWith(k); }))
            continue;
        const Relationship r{a.value(QLatin1String("Target")).toString(), type.toString()};
        const QString id = a.value(QLatin1String("Id")).toString();
        if (!budget.take(XlsxBudget::cost(id) + XlsxBudget::cost(r.target) + XlsxBudget::cost(r.type)))
            return Failure::TooLarge;
        out->insert(id, r);
    }
    return part.outcome();
}

} // namespace

XlsxWorkbook::Failure XlsxWorkbook::read(ZipReader &zip, XlsxTicker &ticker, XlsxBudget &budget, qint64 bound,
                                         XlsxWorkbook *out)
{
    // The package names its workbook part; xl/workbook.xml when it does not.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QHash<QString, Relationship> rels;
    {
        XlsxXmlPart part(zip, ticker);
        Failure failure = part.open(QStringLiteral("_rels/.rels"), bound);
        if (failure == Failure::None)
            failure = readRelationships(part, {QStringLiteral("/officeDocument")}, budget, &rels);
        if (failure == Failure::TooLarge)
            return failure;
        if (failure == Failure::None && !rels.isEmpty())
            workbookPart = resolvePart(QString(), rels.cbegin()->target);
    }

    QStringList names;
    QStringList ids;
    {
        XlsxXmlPart part(zip, ticker);
        if (const Failure failure = part.open(workbookPart, bound); failure != Failure::None)
            return failure;
        QXmlStreamReader &reader = part.reader();
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && reader.name() == u"sheets")
                break; // nothing after the sheet list is wanted
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"workbookPr") {
                const QStringView v = reader.attributes().value(QLatin1String("date1904"));
                out->date1904 = v == u"1" || v == u"true";
            } else if (reader.name() == u"sheet") {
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
        }
        if (const Failure failure = part.outcome(); failure != Failure::None)
            return failure;
        if (names.isEmpty())
            return Failure::Corrupt;
    }

    rels.clear();
    {
        XlsxXmlPart part(zip, ticker);
        Failure failure = part.open(relsOf(workbookPart), bound);
        if (failure == Failure::None)
            failure = readRelationships(part,
                                        {QStringLiteral("/worksheet"), QStringLiteral("/sharedStrings"),
                                         QStringLiteral("/styles")},
                                        budget, &rels);
        if (failure != Failure::None)
            return failure;
    }
    const QString base = folderOf(workbookPart);
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type.endsWith(u"/sharedStrings"))
            out->sharedStringsPart = resolvePart(base, r.target);
        else if (r.type.endsWith(u"/styles"))
            out->stylesPart = resolvePart(base, r.target);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto r = rels.constFind(ids.at(i));
        // Chart sheets and dialog sheets hold no cells; only worksheets are listed.
        if (r == rels.cend() || !r->type.endsWith(u"/worksheet"))
            continue;
        out->sheetNames.append(names.at(i));
        out->sheetParts.append(resolvePart(base, r->target));
    }
    return out->sheetNames.isEmpty() ? Failure::Corrupt : Failure::None;
}
