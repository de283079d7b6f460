#pragma once

#include <QString>

// The three values of the configuration record that the service's jobs use.
// Empty until the first read; a value that cannot be read keeps the one before.
struct ServiceConfig {
    QString VantrelUserName; // clientconfig position 2
    QString VantrelPassword; // position 3
    QString VantrelCompany;  // position 4 (the client code)

    // The gateway login: user name, a hyphen and the client code.
    QString gatewayUserName() const { return VantrelUserName + QLatin1Char('-') + VantrelCompany; }
};

// Refreshes `config` from clientconfig on the process connection. When the table has
// no row, inserts the row of nine empty texts and empties the three values. Never fails:
// whatever it cannot read or write is skipped.
void readsettings(ServiceConfig &config);
