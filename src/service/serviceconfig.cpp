#include "service/serviceconfig.h"

#include "core/db/clientconfig.h"
#include "core/db/database.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcServiceConfig, "pellora.config")

void readsettings(ServiceConfig &config, SecretStore &secrets)
{
    QString error;
    if (!Db::OpenDatabase(&error)) {
        qCWarning(lcServiceConfig) << "data.mdb cannot be opened:" << error;
        return;
    }
    ClientConfigValues values;
    if (!ClientConfig::read(Db::DbConnection(), secrets, &values, &error)) {
        qCWarning(lcServiceConfig) << "clientconfig cannot be read:" << error;
        return;
    }
    config.VantrelUserName = values.username;
    config.VantrelPassword = values.password;
    config.VantrelCompany = values.company;
}
