#pragma once

#include <QString>

// The text of a page's critical box when one of its lists could not be read:
// the page's own message, then the database's text on a line of its own.
inline QString withDatabaseText(const QString &message, const QString &error)
{
    return message + QStringLiteral("\nSistemin ürettiği hata mesajı : ") + error;
}

// A list that could not be read, on a page whose own steps name no message for it.
inline QString unreadableListText(const QString &error)
{
    return withDatabaseText(QStringLiteral("Tanımlanamayan Hata Oluştu. "), error)
           + QStringLiteral("\nLütfen Sistem Yöneticinize Başvurun");
}
