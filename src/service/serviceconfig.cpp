#include "serviceconfig.h"

#include "database.h"
#include "sqlutil.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcServiceConfig, "pellora.config")

void readsettings(ServiceConfig &config)
{
    QString error;
    if (!Db::OpenDatabase(&error)) {
        qCWarning(lcServiceConfig) << "data.mdb cannot be opened:" << error;
        return;
    }
    const QSqlDatabase db = Db::DbConnection();
    const auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM clientconfig LIMIT 1"), {}, &error);
    if (!rows) {
        qCWarning(lcServiceConfig) << "clientconfig cannot be read:" << error;
        return;
    }
    if (rows->isEmpty()) {
        if (!Sql::exec(db, QStringLiteral("INSERT INTO clientconfig VALUES ('','','','','','','','','')"), {}, &error))
            qCWarning(lcServiceConfig) << "the empty configuration row cannot be written:" << error;
        config = ServiceConfig();
        return;
    }
    const Sql::Row &row = rows->first();
    const auto take = [&row](int position, QString &value) {
        if (position < row.size() && !row.at(position).isNull())
            value = row.at(position).toString();
    };
    take(2, config.VantrelUserName);
    take(3, config.VantrelPassword);
    take(4, config.VantrelCompany);
}
