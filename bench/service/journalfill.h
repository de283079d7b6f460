/*
 * Fills a sent-journal SQLite file directly through Qt SQL: it opens a write connection, runs the
 * schema statements, then inserts each send and its subjects within one transaction. Texts go into
 * a shared text table once each, found again through an in-memory hash, and sends and subjects
 * refer to them by row id. Any failed step returns false before the commit.
 */
#pragma once

#include "core/db/sentjournalfile.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "service/sendjournal.h"

#include <QSqlQuery>

#include <functional>

// A sent journal of `count` settled sends written straight into its file, as
// SendJournal keeps them (texts stored once, one subject a send), in one
// transaction: what a month of begin() calls would leave, made in seconds.
// `entry(i)` gives the i-th send, oldest first.
inline bool FillSentJournal(const QString &path, qsizetype count,
                            const std::function<SendJournal::Entry(qsizetype)> &entry)
{
    SentJournalFile::Connection c(path, SentJournalFile::Connection::Access::Write);
    if (!c.isOpen())
        return false;
    QSqlDatabase db = c.db();
    // The schema statements run before the transaction starts, and the first one that fails ends
    // the fill.
    for (const QString &sql : SentJournalFile::schemaStatements()) {
        if (!Sql::exec(db, sql))
            return false;
    }
    Sql::Transaction tx(db);
    if (!tx.begin())
        return false;
    // Maps each text to its row id, so a text every entry repeats, such as one subject line, is
    // stored in a single row.
    QHash<QString, qint64> texts;
    QSqlQuery text(db), send(db), subject(db);
    text.prepare(QStringLiteral("INSERT INTO text (t) VALUES (?)"));
    send.prepare(QStringLiteral("INSERT INTO send (token, state, msgid, what, msgtype, msgbody, moment, file, n) "
                                "VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?)"));
    subject.prepare(QStringLiteral("INSERT INTO subject (send, pos, kind, ref, day, number, chk, text, message) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)"));
    // An empty text gives a null QVariant, stored as NULL. A failed text insert also gives null
    // rather than failing the fill.
    const auto idOf = [&](const QString &t) -> QVariant {
        if (t.isEmpty())
            return {};
        if (!texts.contains(t)) {
            text.addBindValue(t);
            if (!text.exec())
                return {};
            texts.insert(t, text.lastInsertId().toLongLong());
        }
        return texts.value(t);
    };
    // A kind's position here is the number stored for it (Agenda 0, Greeting 1, Reply 2). A kind
    // not listed gives -1.
    const QStringList kinds{SendJournal::Agenda, SendJournal::Greeting, SendJournal::Reply};
    for (qsizetype i = 0; i < count; ++i) {
        const SendJournal::Entry e = entry(i);
        send.addBindValue(e.token);
        send.addBindValue(QString::number(5000 + i));
        send.addBindValue(idOf(e.what));
        send.addBindValue(idOf(e.msgtype));
        send.addBindValue(idOf(e.msgbody));
        send.addBindValue(DateTimeText(e.moment));
        send.addBindValue(idOf(e.file));
        send.addBindValue(e.subjects.size());
        if (!send.exec())
            return false;
        // This id ties each subject to its send, and pos k keeps the subjects in order.
        const qint64 id = send.lastInsertId().toLongLong();
        for (qsizetype k = 0; k < e.subjects.size(); ++k) {
            const SendJournal::Subject &s = e.subjects.at(k);
            for (const QVariant &v : QVariantList{id, k, kinds.indexOf(s.kind), s.ref, s.day, s.number, s.check, idOf(s.text)})
                subject.addBindValue(v);
            if (!subject.exec())
                return false;
        }
    }
    return tx.commit();
}
