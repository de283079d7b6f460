#pragma once

#include <QString>

// The text of a page's critical box when one of its lists could not be read:
// the page's own message, then the database's text on a line of its own.
inline QString withDatabaseText(const QString &message, const QString &error)
{
    return message + QStringLiteral("\nSistemin ürettiği hata mesajı : ") + error;
}
