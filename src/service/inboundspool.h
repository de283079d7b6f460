#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Received messages that could not be stored in data.mdb (busy past its timeout,
// read-only): once the service has listed a message it may never list it again,
// so it waits in this file (owner-only, in the data folder) until a later tick,
// also after a restart, stores it.
class InboundSpool
{
public:
    struct Entry {
        QString account;   // the inbound user name the message came for
        QString id;        // the service's id; empty when it gave none
        QString gsmno;
        QString msgbody;
        QDateTime received;
    };

    explicit InboundSpool(QString path);
    QString path() const { return m_path; }

    bool exists() const;
    // The waiting entries, oldest first; false when the file cannot be read.
    bool read(QList<Entry> *entries, QString *error = nullptr) const;
    // Replaces the file with `entries` (none: removes it).
    bool write(const QList<Entry> &entries, QString *error = nullptr) const;

private:
    QString m_path;
};
