#pragma once

#include "core/net/sendoutcome.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The trace a send of Textoria leaves before its request goes out.
//
// begin() writes, in one transaction, the send's row (SendTrace: its kind, text,
// number of messages and moment) and, for a gateway send, its GidenMesaj row with
// an empty msgid. The reply settles it (settle): taken puts the package id into the
// GidenMesaj row; refused removes both rows (nothing went out); unknown keeps
// the GidenMesaj row with its empty msgid, so the report page lists a send whose
// outcome nobody knows. A trace row left behind (the program was killed or the
// machine stopped during the request) is read once at the next start
// (takeUnsettled) and said as a send of unknown outcome; its GidenMesaj row stays.
//
// Pellora keeps its sends the same way in a table of its own (ServiceTable), so
// neither program takes up what the other is sending: its trace names the kind
// of send and the recipients, its log row the feature's type and text, and the
// job's own records are written in the same transactions (`alsoWrite`).
//
// Each trace row carries a random token (table SendToken, written in the same
// transaction) that no other send has, not even one that gets the same row id
// after a backup is restored. A taken send whose settle cannot be written (a full
// disk, a lock, a read-only file) is handed, with its package id, its token and
// the caller's writes, to the HeldPackageIds given, which writes it as soon as it
// can, and only where its token is found (held() says so).
class HeldPackageIds;

class SendTrace
{
public:
    static inline const QString TextoriaTable = QStringLiteral("SendTrace");
    static inline const QString ServiceTable = QStringLiteral("PelloraSend");

    // What the caller writes in the transaction that begins or settles a send.
    using Writes = std::function<bool(QString *error)>;
    struct LogRow
    {
        QString msgtype;
        QString msgbody;
    };

    struct Send
    {
        qint64 id = 0;
        qint64 logId = 0; // the GidenMesaj row; 0 for none (MMS)
        QString msgtype;
        QString msgbody;
        qint64 count = 0;
        QDateTime moment;
        QString token; // the trace's mark (empty for a row of an earlier version)
    };

    // `table` is one of the two tables above.
    explicit SendTrace(QSqlDatabase db, QString table = TextoriaTable, HeldPackageIds *held = nullptr)
        : m_db(std::move(db)), m_table(std::move(table)), m_held(held)
    {
    }

    // Writes the trace; `withLogRow` adds the GidenMesaj row. nullopt when it cannot
    // be written: the send must not go then.
    std::optional<Send> begin(const QString &msgtype, const QString &msgbody, qint64 count, const QDateTime &when,
                              bool withLogRow, QString *error = nullptr);
    // The same with a log row of its own (none: nullopt) and the caller's writes.
    std::optional<Send> begin(const QString &msgtype, const QString &msgbody, qint64 count, const QDateTime &when,
                              const std::optional<LogRow> &logRow, const Writes &alsoWrite, QString *error = nullptr);
    // Settled by the outcome; `msgid` is used when taken.
    bool settle(const Send &send, SendOutcome outcome, const QString &msgid, QString *error = nullptr);
    // The same with the caller's writes in its transaction. `alsoWrite` of a taken
    // send may run again later (HeldPackageIds): it must own what it uses.
    bool settle(const Send &send, SendOutcome outcome, const QString &msgid, const Writes &alsoWrite,
                QString *error = nullptr);
    // Whether the last settle failed and its taken send was held to be written later.
    bool held() const { return m_lastHeld; }

    // The sends a run left unsettled, oldest first; their trace rows are removed,
    // so each is said once. Rows whose token is in `held` stay: their package id
    // is held and still to be written there.
    std::optional<QList<Send>> takeUnsettled(const QSet<QString> &held = {}, QString *error = nullptr);

private:
    bool ensure(QString *error);
    bool writeSettle(const Send &send, SendOutcome outcome, const QString &msgid, const Writes &alsoWrite,
                     QString *error);

    QString table() const;
    QString tableName() const;
    bool forgetTokens(const QList<qint64> &ids, QString *error);

    QSqlDatabase m_db;
    QString m_table;
    HeldPackageIds *m_held = nullptr;
    bool m_lastHeld = false;
};
