/*
 * Builds the queries, headings and file names for the phone book's spreadsheet exports. headings
 * reads the custom captions to follow the ten fixed names. rows gives SpreadsheetExport::sideRows
 * a count query and a row query, over the whole contact table or over one group's members.
 * rowCount runs the same count on a given connection. groupFilePath makes one group's file name,
 * unique within a run and inside the target folder.
 */
#include "phonebook/phonebookexport.h"

#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFileInfo>

namespace PhonebookExport {

namespace {
// Ten fixed columns, then cf01 to cf10, in the same order as headings.
const QString columns = QStringLiteral(
    "TelDef.GsmNo, TelDef.Ad, TelDef.Soyad, TelDef.Adres, TelDef.Sehir, TelDef.Telefon, TelDef.Fax, TelDef.EMail, "
    "TelDef.DGun, TelDef.EvYil, TelDef.cf01, TelDef.cf02, TelDef.cf03, TelDef.cf04, TelDef.cf05, TelDef.cf06, "
    "TelDef.cf07, TelDef.cf08, TelDef.cf09, TelDef.cf10");
}

std::optional<QStringList> headings(const QSqlDatabase &db, QString *error)
{
    // No empty flag is asked for here; only a read failure stops the headings.
    const auto fields = CustomFieldStore(db).load(nullptr, error);
    if (!fields)
        return std::nullopt;
    QStringList h{QStringLiteral("GsmNo"), QStringLiteral("Ad"),      QStringLiteral("Soyad"),
                  QStringLiteral("Adres"), QStringLiteral("Sehir"),   QStringLiteral("Telefon"),
                  QStringLiteral("Fax"),   QStringLiteral("EMail"),   QStringLiteral("DGun"),
                  QStringLiteral("EvYil")};
    // One heading per custom field that load returns.
    for (const CustomField &f : *fields)
        h << f.caption;
    return h;
}

namespace {
const QString contactsFrom = QStringLiteral(" FROM TelDef");
// The single ? is the group id that rows and rowCount bind.
const QString membersFrom = QStringLiteral(" FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid "
                                           "WHERE KisiGrup.grupid = ?");
} // namespace

SpreadsheetExport::OpenRows rows(const QString &databasePath, std::optional<qint64> group)
{
    // With no group, every contact is exported in id order.
    if (!group)
        return SpreadsheetExport::sideRows(databasePath, QStringLiteral("contacts-export"),
                                           QStringLiteral("SELECT COUNT(*)") + contactsFrom,
                                           QStringLiteral("SELECT ") + columns + contactsFrom
                                               + QStringLiteral(" ORDER BY TelDef.id"));
    // A group's members are sorted by first name under the TR collation, then by id.
    return SpreadsheetExport::sideRows(databasePath, QStringLiteral("members-export"),
                                       QStringLiteral("SELECT COUNT(*)") + membersFrom,
                                       QStringLiteral("SELECT ") + columns + membersFrom
                                           + QStringLiteral(" ORDER BY TelDef.Ad COLLATE TR, TelDef.id"),
                                       {*group});
}

std::optional<qint64> rowCount(const QSqlDatabase &db, std::optional<qint64> group, QString *error)
{
    // Uses the same FROM text as rows, so the count matches the rows the export writes.
    const auto count = group ? Sql::scalar(db, QStringLiteral("SELECT COUNT(*)") + membersFrom, {*group}, error)
                             : Sql::scalar(db, QStringLiteral("SELECT COUNT(*)") + contactsFrom, {}, error);
    if (!count)
        return std::nullopt;
    return count->toLongLong();
}

std::optional<QList<QVariantList>> groupsWithCounts(const QSqlDatabase &db, QString *error)
{
    // The subquery counts each group's members, so a group with none reports 0.
    return Sql::rows(db,
                     QStringLiteral("SELECT Grup.id, Grup.Grup, (SELECT COUNT(*) FROM KisiGrup "
                                    "WHERE KisiGrup.grupid = Grup.id) FROM Grup ORDER BY Grup.id"),
                     {}, error);
}

QString groupFilePath(const QString &folder, const QString &groupName, QSet<QString> *used)
{
    QString name;
    for (QChar c : groupName) {
        // Control characters below 32 and the listed characters become '_'; for example "A/B: C"
        // becomes "A_B_ C".
        const bool bad = c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c);
        name += bad ? QLatin1Char('_') : c;
    }
    // Leading dots and blanks are dropped, and trailing blanks after them; for example "..x "
    // becomes "x".
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    // A name left empty falls back to "Grup".
    if (name.isEmpty())
        name = QStringLiteral("Grup");
    // The name is cut before its number and extension go on, so both stay.
    const auto named = [&name](const QString &ending) {
        // The name's budget is MaxNameBytes minus the UTF-8 size of the ending: 5 bytes for
        // ".xlsx" and 9 for " (2).xlsx".
        return SpreadsheetExport::fitFileName(name, SpreadsheetExport::MaxNameBytes - int(ending.toUtf8().size()))
               + ending;
    };
    QString file = named(QStringLiteral(".xlsx"));
    // Names are compared lower-cased, so "A" and "a" clash; numbering starts at 2, giving "X
    // (2).xlsx" for a second "X".
    for (int n = 2; used && used->contains(file.toLower()); ++n)
        file = named(QStringLiteral(" (%1).xlsx").arg(n));
    if (used)
        used->insert(file.toLower());
    const QDir dir(folder);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(file));
    // The cleaned path's parent must be the folder itself; otherwise an empty string is returned.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(dir.absolutePath()))
        return {};
    return path;
}

} // namespace PhonebookExport
