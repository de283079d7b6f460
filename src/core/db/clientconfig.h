#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <array>

class Prompt;
class SecretStore;

// The configuration record: the one row of clientconfig, read by position.
// The password column stays empty; the password itself lives in the SecretStore.
struct ClientConfigValues {
    QString name;
    QString version;
    QString username;
    QString password;
    QString company;
    QString saveset;
    QString mainimagetype;
    QString about;
    QString aboutimagetype;
};

namespace ClientConfig {

// Reads the row (inserting the default row of empty texts when there is none).
bool read(const QSqlDatabase &db, SecretStore &secrets, ClientConfigValues *out, QString *error = nullptr);
// Fills `targets` (the nine values in column order) from a row, the password
// from the SecretStore (moving a clear-text one there first). Stops at the first
// Null and returns its position, the targets before it filled; -1 when all were read.
int fillFromRow(const QSqlDatabase &db, SecretStore &secrets, const QVariantList &row,
                const std::array<QString *, 9> &targets);
// The gateway password for the password column's value: the SecretStore's, after
// moving a clear-text one found in the column there. One the store cannot take
// stays in the column and is returned as it is, with why in `notStored`.
QString passwordFor(const QSqlDatabase &db, SecretStore &secrets, const QString &columnPassword,
                    QString *notStored = nullptr);
// Inserts the default row when the table is empty.
bool ensureRow(const QSqlDatabase &db, QString *error = nullptr);
// Stores the login. A remembered login ("1") keeps the password for later runs;
// otherwise it is kept for this run only and any stored copy is removed.
bool saveUser(const QSqlDatabase &db, SecretStore &secrets, const QString &user, const QString &password,
              const QString &company, const QString &saveset, QString *error = nullptr);

enum class BrandingResult { Stored, Unreadable, Failed };
// Stores the five branding elements of a configuration-service reply (the first
// of each name at any depth; ClientName and About URL-decoded). A reply that is
// empty, "err" or not well-formed XML is Unreadable; a missing element or a
// database failure is Failed, and then nothing is stored.
BrandingResult applyBranding(const QSqlDatabase &db, const QString &reply, QString *error = nullptr);

} // namespace ClientConfig

struct AppState;

// Textoria's procedures on the process-wide connection.
// Reads the configuration record into state. Returns the text of the failure
// box the caller shows (critical, "Uyarı"), or the empty text on success.
QString LoadClientConfig(AppState &state, SecretStore &secrets);
bool SaveUserSettings(SecretStore &secrets, const QString &user, const QString &password, const QString &company,
                      const QString &saveset, QString *error = nullptr);
