#pragma once

#include <QSqlDatabase>

class JobContext;

// AjandaStart: the agenda entries that have fallen due (status '0', msgdate
// before the moment the run began) go out as one gateway request, texts
// cleaned, numbers as stored.
//
// Before the request leaves, its log row (without package id), its trace (kind and
// numbers, SendTrace::ServiceTable) and the entries' journal rows are written in
// one transaction. Only entries that went into the request are touched: when the
// gateway takes it, the row gets its package id and the entries are marked '1';
// when it refuses it (SendOutcome), the row goes and they stay pending for the next
// run, said once a day; when its outcome is unknown they are marked '1' all the
// same (never sent twice), the row keeps its empty id and a notice says it. A run
// killed during the request leaves its trace, which the next start says (see
// ReportUnsettledSends); the entries are marked '1' by the next run, unsent. An entry the request cannot
// carry (text over 160 characters after cleaning, a number the agenda page would
// refuse) is left out with one notice and stays pending.
class AgendaReminders
{
public:
    static inline const QString SendType = QStringLiteral("Ajanda");
    // The kind of send in the notice of a send whose outcome is unknown.
    static inline const QString TraceKind = QStringLiteral("Ajanda hatırlatması");
    static inline const QString LogText = QStringLiteral("Ajandam Bölümüne Bakarak Giden Mesaji Görebilirsiniz");

    AgendaReminders(const JobContext &context, QSqlDatabase db);
    void run();

private:
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
};
