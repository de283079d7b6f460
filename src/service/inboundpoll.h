#pragma once

#include "core/db/inboundsettings.h"
#include "service/inboundspool.h"
#include "service/interactivereplies.h"

#include <QList>
#include <QSqlDatabase>

#include <optional>

class JobContext;
struct InboundMessageList;

// One tick of the inbound-message service (InteractiveStart): asks the service
// for the account's unread messages, stores each of them once in int_msgbox and
// answers them by the reply mode of int_Settings.
//
// Nothing received is lost: a reply's messages are stored in one transaction
// before any is answered; a message that carries the service's id is stored and
// answered only the first time it is listed; what cannot be stored waits in the
// spool, which a later tick stores before it asks the service again.
class InboundPoll
{
public:
    InboundPoll(const JobContext &context, QSqlDatabase db, InboundSpool spool = InboundSpool());

    void run();

private:
    struct Stored {
        qint64 rowId;
        QString gsmno;
        QString text;
    };

    // Stores what the spool holds; false when some of it still waits.
    bool flushSpool(QList<Stored> *stored);
    // Stores the listed messages of `account` in one transaction; nullopt when it failed.
    std::optional<QList<Stored>> storeAll(const QList<InboundSpool::Entry> &entries, QString *error);
    // Stores one message unless its id is known; rowId 0 when it was known.
    bool storeOne(const InboundSpool::Entry &entry, Stored *stored, QString *error);
    void answer(const QList<Stored> &messages, const std::optional<InboundAccount> &settings);
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
    InboundSpool m_spool;
};
