#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>

// A row of TelDef as the contact editor reads and writes it.
struct Contact {
    qint64 id = 0; // 0: not stored yet
    QString GsmNo, Ad, Soyad, Adres, Sehir, Telefon, Fax, EMail;
    QString DGun, EvYil; // ddmmyyyy or ""
    std::array<QString, 10> cf;
    QString resim; // full path of the stored picture, or ""
    QString RejectedNumber;
};

// The phone book's contacts and their memberships. Every change of several
// statements is one transaction: a failure half-way leaves the file as it was.
class ContactStore
{
public:
    explicit ContactStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // Nothing when it cannot be read, or when there is no such contact (`gone`
    // then says so: another program may have deleted it).
    std::optional<Contact> byId(qint64 id, QString *error = nullptr, bool *gone = nullptr) const;
    // Whether another contact than `exceptId` has this number.
    std::optional<bool> numberTaken(const QString &gsmNo, qint64 exceptId, QString *error = nullptr) const;
    // Ids of the groups the contact belongs to.
    std::optional<QList<qint64>> groupsOf(qint64 contactId, QString *error = nullptr) const;

    // Inserts (id 0; RejectedNumber "0") or updates the row (RejectedNumber
    // untouched), then makes `groups` its exact memberships; sets contact.id.
    // An update of a contact that is no longer there writes nothing, fails and
    // sets `gone`.
    bool save(Contact &contact, const QList<qint64> &groups, QString *error = nullptr, bool *gone = nullptr) const;
    // The contact and its memberships; its picture file stays on disk.
    bool remove(qint64 contactId, QString *error = nullptr) const;
    // Every contact and every membership; the groups stay.
    bool removeAll(QString *error = nullptr) const;

    // Whether the phone book holds a contact, found without counting them.
    std::optional<bool> hasContacts(QString *error = nullptr) const;

private:
    QSqlDatabase m_db;
};
