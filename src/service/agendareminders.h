#pragma once

#include <QSqlDatabase>

class JobContext;

// AjandaStart: the agenda entries that have fallen due (status '0', msgdate
// before the moment the run began) go out as one gateway request, texts
// cleaned, numbers as stored.
//
// Only entries that went into the request are touched: when the gateway takes it,
// they are marked '1' in one transaction with the log row; when it refuses it
// (SendOutcome), they stay pending for the next run, said once a day; when its
// outcome is unknown they are marked '1' all the same (never sent twice), with a
// log row without package id and a notice. An entry the request cannot
// carry (text over 160 characters after cleaning, a number the agenda page would
// refuse) is left out with one notice and stays pending.
class AgendaReminders
{
public:
    static inline const QString SendType = QStringLiteral("Ajanda");
    static inline const QString LogText = QStringLiteral("Ajandam Bölümüne Bakarak Giden Mesaji Görebilirsiniz");

    AgendaReminders(const JobContext &context, QSqlDatabase db);
    void run();

private:
    void notice(const QString &text);

    const JobContext &m_context;
    QSqlDatabase m_db;
};
