/*
 * Reads and writes the inbound account row of int_Settings while keeping its password in the
 * SecretStore: read() moves a clear-text password from the column into the store when the store
 * takes it, and save() writes the secret first, then the row, and puts the old secret back if the
 * row cannot be changed.
 */
#include "core/db/inboundsettings.h"

#include "core/db/sqlutil.h"
#include "core/platform/secretstore.h"

namespace InboundSettings {

std::optional<bool> ensureRow(const QSqlDatabase &db, QString *error)
{
    const auto count = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM int_Settings"), {}, error);
    if (!count)
        return std::nullopt;
    // One or more rows already: nothing is inserted and false returns.
    if (count->toInt() > 0)
        return false;
    // The insert names no columns, so its five values follow the table's column order.
    if (!Sql::exec(db, QStringLiteral("INSERT INTO int_Settings VALUES ('0','','','0','')"), {}, error))
        return std::nullopt;
    return true;
}

std::optional<InboundAccount> read(const QSqlDatabase &db, SecretStore &secrets, QString *error)
{
    const auto rows = Sql::rows(db, QStringLiteral("SELECT ServiceStatus, UserName, Password, dgType, Type1Msg "
                                               "FROM int_Settings LIMIT 1"),
                                {}, error);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const Sql::Row &row = rows->first();
    InboundAccount account;
    // Read as a whole number, as the switch always was: "1" ticks it.
    account.serviceOn = row.at(0).toString().trimmed().toInt() == 1;
    account.serviceStatus = row.at(0).toString();
    account.userName = row.at(1).toString();
    account.dgType = row.at(3).toString();
    account.type1Msg = row.at(4).toString();
    const QString columnPassword = row.at(2).toString();
    if (columnPassword.isEmpty()) {
        account.password = secrets.read(SecretStore::inboundKey());
    } else if (secrets.write(SecretStore::inboundKey(), columnPassword)) {
        Sql::exec(db, QStringLiteral("UPDATE int_Settings SET Password = ''"));
        account.password = columnPassword;
    } else {
        // Not stored: it stays in the column and is the one used.
        account.password = columnPassword;
        account.passwordNotStored = secrets.lastError();
    }
    return account;
}

bool save(const QSqlDatabase &db, SecretStore &secrets, const InboundAccount &account, QString *error)
{
    // Kept so it can be written back if the row update fails.
    const QString previous = secrets.read(SecretStore::inboundKey());
    if (!secrets.write(SecretStore::inboundKey(), account.password)) {
        if (error)
            *error = secrets.lastError();
        return false;
    }
    // ensureRow's optional tests true for both true and false; only nullopt stops here. The update
    // has no WHERE, as the table holds one row.
    if (ensureRow(db, error)
        && Sql::exec(db, QStringLiteral("UPDATE int_Settings SET ServiceStatus = ?, UserName = ?, Password = ''"),
                     {account.serviceOn ? QStringLiteral("1") : QStringLiteral("0"), account.userName}, error))
        return true;
    // The store gets back its earlier secret, so it matches the unchanged row.
    secrets.write(SecretStore::inboundKey(), previous);
    return false;
}

} // namespace InboundSettings
