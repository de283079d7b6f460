// Seeds a fresh demo data folder (TEXTORIA_HOME): creates data.mdb and logs the
// simulated provider's two demo packages, so the report page has something to
// fetch at once. A folder that already holds data.mdb is left alone.
#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (QFileInfo::exists(Db::databasePath()))
        return 0;
    QString error;
    if (!Db::OpenDatabase(&error)) {
        err << "demo-seed: " << error << "\n";
        return 1;
    }
    const QString insert =
        QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)");
    const QList<QVariantList> rows = {
        {QStringLiteral("100001"), QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("Bahar kampanyasi basladi"),
         QStringLiteral("2024-03-01 10:15:00")},
        {QStringLiteral("100002"), QStringLiteral("Kayıtlara SMS Gönder"), QStringLiteral("Merhaba Ali"),
         QStringLiteral("2024-03-02 09:00:00")},
    };
    for (const QVariantList &row : rows) {
        if (!Sql::exec(Db::DbConnection(), insert, row, &error)) {
            err << "demo-seed: " << error << "\n";
            return 1;
        }
    }
    Db::removeDbConnection();
    return 0;
}
