/*
 * Refreshes a ServiceConfig from the first row of clientconfig on the process connection. A
 * database that cannot open, or a table that cannot be read, leaves `config` untouched and only
 * logs a warning. An empty table gets a row inserted and `config` reset to defaults. Otherwise
 * positions 2, 3 and 4 of the row are taken one by one, and the password goes through
 * ClientConfig::passwordFor with the secret store.
 */
#include "service/serviceconfig.h"

#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcServiceConfig, "pellora.config")

void readsettings(ServiceConfig &config, SecretStore &secrets, QString *notStored)
{
    QString error;
    if (!Db::OpenDatabase(&error)) {
        qCWarning(lcServiceConfig) << "data.mdb cannot be opened:" << error;
        return;
    }
    const QSqlDatabase db = Db::DbConnection();
    const auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM clientconfig"), {}, &error);
    if (!rows) {
        qCWarning(lcServiceConfig) << "clientconfig cannot be read:" << error;
        return;
    }
    // The reset happens even when ensureRow fails, so an empty table always leaves default values.
    if (rows->isEmpty()) {
        if (!ClientConfig::ensureRow(db, &error))
            qCWarning(lcServiceConfig) << "clientconfig row not inserted:" << error;
        config = ServiceConfig{};
        return;
    }
    // By position, each on its own: a Null (or a missing column) keeps only that value.
    const QVariantList &row = rows->first();
    // Gives nullopt past the row's end or on Null. For example, a row of only three columns
    // updates the user name and keeps the old password and company.
    const auto at = [&row](int i) -> std::optional<QString> {
        if (i >= row.size() || row.at(i).isNull())
            return std::nullopt;
        return row.at(i).toString();
    };
    if (const auto v = at(2))
        config.VantrelUserName = *v;
    if (const auto v = at(3))
        config.VantrelPassword = ClientConfig::passwordFor(db, secrets, *v, notStored);
    if (const auto v = at(4))
        config.VantrelCompany = *v;
}
