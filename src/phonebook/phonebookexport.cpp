#include "phonebook/phonebookexport.h"

#include "core/db/customfieldstore.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QFileInfo>

namespace PhonebookExport {

namespace {
const QString columns = QStringLiteral(
    "TelDef.GsmNo, TelDef.Ad, TelDef.Soyad, TelDef.Adres, TelDef.Sehir, TelDef.Telefon, TelDef.Fax, TelDef.EMail, "
    "TelDef.DGun, TelDef.EvYil, TelDef.cf01, TelDef.cf02, TelDef.cf03, TelDef.cf04, TelDef.cf05, TelDef.cf06, "
    "TelDef.cf07, TelDef.cf08, TelDef.cf09, TelDef.cf10");
}

std::optional<QStringList> headings(const QSqlDatabase &db, QString *error)
{
    const auto fields = CustomFieldStore(db).load(nullptr, error);
    if (!fields)
        return std::nullopt;
    QStringList h{QStringLiteral("GsmNo"), QStringLiteral("Ad"),      QStringLiteral("Soyad"),
                  QStringLiteral("Adres"), QStringLiteral("Sehir"),   QStringLiteral("Telefon"),
                  QStringLiteral("Fax"),   QStringLiteral("EMail"),   QStringLiteral("DGun"),
                  QStringLiteral("EvYil")};
    for (const CustomField &f : *fields)
        h << f.caption;
    return h;
}

std::optional<RecordSet> allContacts(const QSqlDatabase &db, QString *error)
{
    return Sql::recordSet(db, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TelDef ORDER BY TelDef.id"),
                          {}, error);
}

std::optional<RecordSet> groupMembers(const QSqlDatabase &db, qint64 groupId, QString *error)
{
    return Sql::recordSet(db,
                          QStringLiteral("SELECT ") + columns
                              + QStringLiteral(" FROM TelDef JOIN KisiGrup ON TelDef.id = KisiGrup.kisiid "
                                               "WHERE KisiGrup.grupid = ? ORDER BY TelDef.Ad COLLATE TR, TelDef.id"),
                          {groupId}, error);
}

QString groupFilePath(const QString &folder, const QString &groupName, QSet<QString> *used)
{
    QString name;
    for (QChar c : groupName) {
        const bool bad = c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c);
        name += bad ? QLatin1Char('_') : c;
    }
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Grup");
    name = name.left(120);
    QString file = name + QStringLiteral(".xlsx");
    for (int n = 2; used && used->contains(file.toLower()); ++n)
        file = QStringLiteral("%1 (%2).xlsx").arg(name).arg(n);
    if (used)
        used->insert(file.toLower());
    const QDir dir(folder);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(file));
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(dir.absolutePath()))
        return {};
    return path;
}

} // namespace PhonebookExport
