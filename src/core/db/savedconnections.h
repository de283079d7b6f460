#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class SecretStore;

// The saved outside-database connections (dbConnections): a description, the
// connection's text without any password, and the table chosen when saving. A
// connection's password is kept by the SecretStore under a key of its row and
// leaves with the row.
class SavedConnections
{
public:
    struct Entry
    {
        qint64 id = 0;
        QString Ack;    // the description
        QString CnnStr; // OutsideConnection::toText()
        QString TName;  // the table: OutsideTable::key(); a shown name when saved before keys were kept
    };

    SavedConnections(QSqlDatabase db, SecretStore *secrets) : m_db(std::move(db)), m_secrets(secrets) {}

    // Ordered by description (Turkish collation), then by id.
    std::optional<QList<Entry>> list(QString *error = nullptr) const;
    // Inserts one row and keeps `password` (when not empty) for it; the new id.
    std::optional<qint64> save(const QString &ack, const QString &cnnStr, const QString &tname,
                               const QString &password, QString *error = nullptr);
    // Deletes the row and its password.
    bool remove(qint64 id, QString *error = nullptr);
    // The stored password of a row; empty when none is kept.
    QString password(qint64 id) const;

    static QString secretKey(qint64 id);

private:
    QSqlDatabase m_db;
    SecretStore *m_secrets = nullptr;
};
