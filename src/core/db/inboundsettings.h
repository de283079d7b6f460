#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

class SecretStore;

// The inbound-message account in the one row of int_Settings. The password
// column stays empty: the password lives in the SecretStore under
// SecretStore::inboundKey(), where Pellora reads it too.
struct InboundAccount {
    bool serviceOn = false; // ServiceStatus "1"
    QString userName;
    QString password;
    // As read, for Pellora's poll: the switch as stored ("0" is off), the reply
    // mode and the fixed reply text. save() leaves these columns alone.
    QString serviceStatus;
    QString dgType;
    QString type1Msg;
    // Why a password found in the column could not be moved into the store (it
    // stays in the column and is the one used); empty when it was or there was none.
    QString passwordNotStored;
};

namespace InboundSettings {

// Inserts the default row ('0','','','0','') when the table is empty; true when
// it inserted one.
std::optional<bool> ensureRow(const QSqlDatabase &db, QString *error = nullptr);
// Reads the row without inserting (Pellora's way). A clear-text password left
// in the column (by an older file, or by another program) is moved into the store
// first; where the store cannot take it, it stays and is used. nullopt when the
// table cannot be read or has no row.
std::optional<InboundAccount> read(const QSqlDatabase &db, SecretStore &secrets, QString *error = nullptr);
// Stores the switch and the account; dgType and Type1Msg stay as they are. The
// secret is written first and put back when the row cannot be changed, so a
// failure leaves the stored account whole.
bool save(const QSqlDatabase &db, SecretStore &secrets, const InboundAccount &account, QString *error = nullptr);

} // namespace InboundSettings
