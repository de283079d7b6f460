#pragma once

#include <QString>

class SecretStore;

// The three values of the configuration record that the service's jobs use.
// Empty until the first read; a read that fails keeps the values before it.
struct ServiceConfig {
    QString VantrelUserName; // clientconfig position 2
    QString VantrelPassword; // kept by the secret store; position 3 stays empty
    QString VantrelCompany;  // position 4 (the client code)

    // The gateway login: user name, a hyphen and the client code.
    QString gatewayUserName() const { return VantrelUserName + QLatin1Char('-') + VantrelCompany; }
};

// Refreshes `config` from the configuration record on the process connection,
// through the same reader as Textoria's (which inserts the row of empty texts
// when the table has none). Never fails: what it cannot read keeps its old value.
// A password the secret store could not take is used from the column, with why
// in `notStored`.
void readsettings(ServiceConfig &config, SecretStore &secrets, QString *notStored = nullptr);
