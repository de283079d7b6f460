/*
 * Keeps the configuration in the one row of the clientconfig table, with the gateway password kept
 * in the SecretStore. fillFromRow copies the row by position into nine strings and routes column 3
 * through passwordFor, which moves a clear-text password from the column into the store. read
 * fills a ClientConfigValues through it. LoadClientConfig fills the AppState fields directly and
 * returns the text to show on failure. saveUser and applyBranding first make sure the row exists,
 * since their UPDATE statements have no WHERE clause.
 */
#include "core/db/clientconfig.h"

#include "core/net/configservice.h"
#include "core/db/database.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/platform/secretstore.h"
#include "core/text/sharedprocs.h"
#include "core/db/sqlutil.h"

#include <array>


namespace ClientConfig {

bool ensureRow(const QSqlDatabase &db, QString *error)
{
    // A failed count returns false; an empty table gets one row of nine empty strings.
    auto count = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM clientconfig"), {}, error);
    if (!count)
        return false;
    if (count->toInt() > 0)
        return true;
    return Sql::exec(db, QStringLiteral("INSERT INTO clientconfig VALUES ('','','','','','','','','')"), {}, error);
}

QString passwordFor(const QSqlDatabase &db, SecretStore &secrets, const QString &columnPassword, QString *notStored)
{
    // After a successful store write the column is blanked (that UPDATE's result is not checked)
    // and the value is read back from the store; an empty column means the store alone holds the
    // password.
    if (!columnPassword.isEmpty()) {
        // A file from elsewhere may still hold the password in clear text: move it.
        // Where it cannot be stored it stays in the column and is the one used.
        if (!secrets.write(SecretStore::gatewayKey(), columnPassword)) {
            if (notStored)
                *notStored = secrets.lastError();
            return columnPassword;
        }
        Sql::exec(db, QStringLiteral("UPDATE clientconfig SET password = ''"));
    }
    return secrets.read(SecretStore::gatewayKey());
}

int fillFromRow(const QSqlDatabase &db, SecretStore &secrets, const QVariantList &row,
                const std::array<QString *, 9> &targets)
{
    // Returns the index of the first missing or Null column, or -1 when all nine were copied; the
    // targets before that index are already written. A row with Null in column 5 returns 5 after
    // filling targets 0 to 4. No notStored pointer is passed, so a store failure for the password
    // is not reported.
    for (int i = 0; i < 9; ++i) {
        if (i >= row.size() || row.at(i).isNull())
            return i;
        *targets[i] = i == 3 ? passwordFor(db, secrets, row.at(i).toString()) : row.at(i).toString();
    }
    return -1;
}

bool read(const QSqlDatabase &db, SecretStore &secrets, ClientConfigValues *out, QString *error)
{
    auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM clientconfig"), {}, error);
    if (!rows)
        return false;
    // An empty table gets its blank row and empty values; the store is not asked for a password in
    // this case.
    if (rows->isEmpty()) {
        if (!ensureRow(db, error))
            return false;
        *out = ClientConfigValues{};
        return true;
    }
    // Filling a local copy keeps *out unchanged when a column is Null or missing.
    ClientConfigValues v;
    if (fillFromRow(db, secrets, rows->first(),
                    {&v.name, &v.version, &v.username, &v.password, &v.company, &v.saveset, &v.mainimagetype,
                     &v.about, &v.aboutimagetype})
        >= 0) {
        if (error)
            *error = QStringLiteral("clientconfig: boş değer");
        return false;
    }
    *out = v;
    return true;
}

bool saveUser(const QSqlDatabase &db, SecretStore &secrets, const QString &user, const QString &password,
              const QString &company, const QString &saveset, QString *error)
{
    if (!ensureRow(db, error))
        return false;
    if (!Sql::exec(db,
                   QStringLiteral("UPDATE clientconfig SET username = ?, password = '', company = ?, saveset = ?"),
                   {user, company, saveset}, error))
        return false;
    // Saveset "1" keeps the password in the store across runs; any other value drops the stored
    // copy and keeps the password for this session only. The row is already updated when a store
    // write fails.
    if (saveset == QLatin1String("1")) {
        if (!secrets.write(SecretStore::gatewayKey(), password)) {
            if (error)
                *error = secrets.lastError();
            return false;
        }
    } else {
        secrets.remove(SecretStore::gatewayKey());
        secrets.keepForSession(SecretStore::gatewayKey(), password);
    }
    return true;
}

BrandingResult applyBranding(const QSqlDatabase &db, const QString &reply, QString *error)
{
    Branding b;
    // Nothing is written for an unreadable or incomplete reply, and the two cases give different
    // results.
    switch (Branding::parse(reply, &b)) {
    case Branding::Outcome::Unreadable:
        return BrandingResult::Unreadable;
    case Branding::Outcome::MissingElement:
        return BrandingResult::Failed;
    case Branding::Outcome::Ok:
        break;
    }
    if (!ensureRow(db, error))
        return BrandingResult::Failed;
    if (!Sql::exec(db,
                   QStringLiteral("UPDATE clientconfig SET name = ?, version = ?, mainimagetype = ?, about = ?, "
                                  "aboutimagetype = ?"),
                   {b.name, b.version, b.mainImageType, b.about, b.aboutImageType}, error))
        return BrandingResult::Failed;
    return BrandingResult::Stored;
}

} // namespace ClientConfig

QString LoadClientConfig(AppState &state, SecretStore &secrets)
{
    // There is no separate data-access component to probe on this platform
    // (MdacFound stays false), so only the general texts apply.
    const QString checkFailed = QStringLiteral("Sistem bilgileri kontrol edilemiyor. \r\n"
                                               "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.");
    QString error;
    // Returns the text to show, or an empty string on success: a failure to open or query gives
    // the first text, and a failure to create or read the row gives the second.
    if (!Db::OpenDatabase(&error))
        return checkFailed;
    const QSqlDatabase db = Db::DbConnection();
    auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM clientconfig"), {}, &error);
    if (!rows)
        return checkFailed;
    const QString saveFailed = QStringLiteral("Sistem bilgileri kaydedilemiyor.\r\n"
                                              "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.\r\n"
                                              "Lütfen sistem yöneticinize başvurun.");
    // The pointers follow the nine columns in table order, so index 3 is the password.
    const std::array<QString *, 9> values{&state.ClientName,     &state.ClientVersion, &state.VantrelUserName,
                                          &state.VantrelPassword, &state.VantrelCompany, &state.VantrelSaveSet,
                                          &state.MainImageType,   &state.AboutText,     &state.AboutImageType};
    // An empty table gets its blank row, and all nine fields are cleared, the password included.
    if (rows->isEmpty()) {
        if (!ClientConfig::ensureRow(db, &error))
            return saveFailed;
        for (QString *v : values)
            v->clear();
        return {};
    }
    // Read by position; a Null stops the reading, and what was read before it stays.
    if (ClientConfig::fillFromRow(db, secrets, rows->first(), values) >= 0)
        return saveFailed;
    return {};
}

bool SaveUserSettings(SecretStore &secrets, const QString &user, const QString &password, const QString &company,
                      const QString &saveset, QString *error)
{
    // `error` goes to OpenDatabase, and a failed open returns false before any write.
    if (!Db::OpenDatabase(error))
        return false;
    return ClientConfig::saveUser(Db::DbConnection(), secrets, user, password, company, saveset, error);
}

