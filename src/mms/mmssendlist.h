#pragma once

#include "core/db/recordset.h"
#include "mms/mmsclient.h"

#include <QList>
#include <QString>

// The MMS result screen's recipients: one row per number a page handed over,
// in that order, repeats kept. `Durum` says whether the number goes out: "OK"
// for the one operator MMS reaches (the number as handed over begins "53"),
// "PASS" for any other, which is shown but never sent.
class MmsSendList
{
public:
    static inline const QString Ok = QStringLiteral("OK");
    static inline const QString Pass = QStringLiteral("PASS");
    static constexpr int GsmNoLength = 50;

    MmsSendList();

    // "OK" when the first two characters are "53", else "PASS".
    static QString durumOf(const QString &gsmNo);

    // Appends the number as it is; false (nothing added) when it is longer than
    // a row holds.
    bool add(const QString &gsmNo);
    void clear();

    int size() const { return m_records.totalCount(); }
    bool isEmpty() const { return size() == 0; }
    int okCount() const { return m_ok; }
    QString gsmNo(int row) const;
    QString durum(int row) const;
    // Every row with its mark, in list order (what the service client sends from).
    QList<MmsRecipient> recipients() const;

    const RecordSet &records() const { return m_records; }

private:
    RecordSet m_records;
    int m_ok = 0;
};
