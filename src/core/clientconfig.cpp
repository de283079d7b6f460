/*
 * Keeps the configuration in the one row of the clientconfig table, with the gateway password held
 * in the SecretStore rather than in the row. read and saveUser work on a given connection.
 * saveUser and applyBranding first make sure the row exists, since their UPDATE statements have no
 * WHERE clause. LoadClientConfig opens the database, reads the row and copies it into the Globals
 * values, showing a critical message on failure. SaveUserSettings opens the database and then
 * calls saveUser.
 */
#include "clientconfig.h"

#include "configservice.h"
#include "database.h"
#include "processvalues.h"
#include "prompt.h"
#include "secretstore.h"
#include "sharedprocs.h"
#include "sqlutil.h"


namespace ClientConfig {

bool ensureRow(const QSqlDatabase &db, QString *error)
{
    // A failed count query returns false with `error` passed on; a count of zero inserts one row
    // of nine empty strings, so the later UPDATE statements have a row to change.
    auto count = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM clientconfig"), {}, error);
    if (!count)
        return false;
    if (count->toInt() > 0)
        return true;
    return Sql::exec(db, QStringLiteral("INSERT INTO clientconfig VALUES ('','','','','','','','','')"), {}, error);
}

bool read(const QSqlDatabase &db, SecretStore &secrets, ClientConfigValues *out, QString *error)
{
    // Only the first row is used, while the UPDATE statements here change every row alike.
    auto rows = Sql::rows(db, QStringLiteral("SELECT * FROM clientconfig"), {}, error);
    if (!rows)
        return false;
    // An empty table gets its blank row, and the values start empty except the password, which
    // still comes from the store.
    if (rows->isEmpty()) {
        if (!ensureRow(db, error))
            return false;
        *out = ClientConfigValues{};
        out->password = secrets.read(SecretStore::gatewayKey());
        return true;
    }
    const QVariantList &r = rows->first();
    // Fewer than nine columns or any Null column is an error, and *out is left unchanged in both
    // cases.
    if (r.size() < 9) {
        if (error)
            *error = QStringLiteral("clientconfig");
        return false;
    }
    for (const QVariant &v : r) {
        if (v.isNull()) {
            if (error)
                *error = QStringLiteral("clientconfig: boş değer");
            return false;
        }
    }
    ClientConfigValues v;
    v.name = r.at(0).toString();
    v.version = r.at(1).toString();
    v.username = r.at(2).toString();
    v.company = r.at(4).toString();
    v.saveset = r.at(5).toString();
    v.mainimagetype = r.at(6).toString();
    v.about = r.at(7).toString();
    v.aboutimagetype = r.at(8).toString();
    // Column 3 is the password; the other fields map by position, so their order must match the
    // table's column order.
    const QString columnPassword = r.at(3).toString();
    if (!columnPassword.isEmpty()) {
        // A file from elsewhere may still hold the password in clear text: move it.
        if (secrets.write(SecretStore::gatewayKey(), columnPassword))
            Sql::exec(db, QStringLiteral("UPDATE clientconfig SET password = ''"));
    }
    // The password is always taken from the store; the column is blanked only after a successful
    // store write, and that UPDATE's result is not checked.
    v.password = secrets.read(SecretStore::gatewayKey());
    *out = v;
    return true;
}

bool saveUser(const QSqlDatabase &db, SecretStore &secrets, const QString &user, const QString &password,
              const QString &company, const QString &saveset, QString *error)
{
    if (!ensureRow(db, error))
        return false;
    // The password column is blanked on every save; where the password is kept next depends on
    // saveset.
    if (!Sql::exec(db,
                   QStringLiteral("UPDATE clientconfig SET username = ?, password = '', company = ?, saveset = ?"),
                   {user, company, saveset}, error))
        return false;
    // Saveset "1" keeps the password in the store across runs; any other value removes the stored
    // copy and keeps it for this session only. The table is already updated when a store write
    // fails.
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
    // Empty, "err" or broken XML gives Unreadable, while a missing element gives Failed; nothing
    // is written in either case.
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

void LoadClientConfig(Prompt &prompt, SecretStore &secrets)
{
    // There is no separate data-access component to probe on this platform
    // (MdacFound stays false), so only the general texts apply.
    Globals::PendingErrorText = QStringLiteral("Sistem bilgileri kontrol edilemiyor. \r\n"
                                               "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.");
    QString error;
    // PendingErrorText is set before each stage, so the message shows the text of the stage that
    // failed; the detailed `error` is not shown.
    if (!Db::OpenDatabase(&error)) {
        prompt.message(Globals::PendingErrorText, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    Globals::PendingErrorText = QStringLiteral("Sistem bilgileri kaydedilemiyor.\r\n"
                                               "Sınırlı kullanıcı hesabıyla oturum açmış olabilirsiniz.\r\n"
                                               "Lütfen sistem yöneticinize başvurun.");
    ClientConfigValues v;
    // On any failure the Globals values keep what they held before.
    if (!ClientConfig::read(Db::DbConnection(), secrets, &v, &error)) {
        prompt.message(Globals::PendingErrorText, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    Globals::ClientName = v.name;
    Globals::ClientVersion = v.version;
    Globals::VantrelUserName = v.username;
    Globals::VantrelPassword = v.password;
    Globals::VantrelCompany = v.company;
    Globals::VantrelSaveSet = v.saveset;
    Globals::MainImageType = v.mainimagetype;
    Globals::AboutText = v.about;
    Globals::AboutImageType = v.aboutimagetype;
}

bool SaveUserSettings(SecretStore &secrets, const QString &user, const QString &password, const QString &company,
                      const QString &saveset, QString *error)
{
    // `error` goes to OpenDatabase, and a failed open returns false before anything is saved.
    if (!Db::OpenDatabase(error))
        return false;
    return ClientConfig::saveUser(Db::DbConnection(), secrets, user, password, company, saveset, error);
}
