#include "service/agendareminders.h"

#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/cleantext.h"
#include "core/text/sharedprocs.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"
#include "service/sendjournal.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAgenda, "pellora.agenda")


AgendaReminders::AgendaReminders(const JobContext &context, QSqlDatabase db)
    : m_context(context), m_db(std::move(db))
{
}

void AgendaReminders::notice(const QString &text)
{
    m_context.prompt.message(text, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

void AgendaReminders::run()
{
    // The cut-off is the moment the run began: what falls due meanwhile waits for the next run.
    const QDateTime cutoff = m_context.clock.now();
    QString error;
    ServiceJournal journal(m_db);
    if (!journal.ensure(&error))
        m_context.trouble(QStringLiteral("Pellora kayıt tablosu oluşturulamadı"), error);
    const auto due = Sql::rows(m_db,
                               QStringLiteral("SELECT id, msgdate, gsmno, msg FROM Ajanda WHERE msgdate < ? "
                                              "AND status = '0' ORDER BY id"),
                               {DateTimeText(cutoff)}, &error);
    if (!due) {
        m_context.trouble(QStringLiteral("Ajanda okunamadı"), error);
        return;
    }
    if (due->isEmpty())
        return;

    Pellora::Gateway &gateway = m_context.gateway();
    gateway.clearsmsbasket();
    QVariantList sent, alreadySent;
    QStringList numbers;
    QList<SendJournal::Subject> subjects; // each entry by its id, moment and number
    for (const Sql::Row &row : *due) {
        const QString id = row.at(0).toString();
        // Sent by an earlier run that could not mark it (its start said so): mark it now, never send it again.
        const auto wasSent = journal.has(ServiceJournal::AgendaSent, id, &error);
        if (!wasSent) {
            gateway.clearsmsbasket();
            return;
        }
        if (*wasSent) {
            alreadySent.append(row.at(0));
            continue;
        }
        const QString number = NullToEmpty(row.at(2));
        const QString text = CleanMessageText(NullToEmpty(row.at(3)));
        QString why;
        if (CheckGsmNo(number).isEmpty())
            why = QStringLiteral("numara (%1) geçerli bir cep telefonu numarası değil").arg(number);
        else if (text.size() > Pellora::Gateway::MaxTextLength)
            why = QStringLiteral("metin %1 karakter, bir mesaj en çok %2 karakter olabilir")
                      .arg(text.size())
                      .arg(Pellora::Gateway::MaxTextLength);
        else if (!gateway.addtosmsbasket(text, number, &error))
            why = error;
        if (why.isEmpty()) {
            sent.append(row.at(0));
            numbers << number;
            subjects.append({SendJournal::Agenda, id, QString(), number, NullToEmpty(row.at(1)), QString()});
            continue;
        }
        // Left pending, so the user can mend it; said once, not at every run.
        const auto known = journal.has(ServiceJournal::AgendaSkipped, id);
        if (known && !*known) {
            journal.add(ServiceJournal::AgendaSkipped, id, cutoff.date(), QString(), cutoff);
            notice(QStringLiteral("Ajanda kaydı gönderilmedi (%1, %2): %3. Kayıt düzeltilene ya da silinene kadar "
                                  "bekleyecek.")
                       .arg(displayDateTime(parseDateTimeText(NullToEmpty(row.at(1)))), number, why));
        }
    }
    if (!alreadySent.isEmpty()
        && !Sql::exec(m_db, QStringLiteral("UPDATE Ajanda SET status = '1' WHERE id IN (%1)").arg(SqlMarks(alreadySent.size())),
                      alreadySent, &error))
        m_context.trouble(QStringLiteral("Gönderilmiş ajanda hatırlatmaları işaretlenemedi"), error);
    if (sent.isEmpty())
        return;

    // Recorded before the request leaves: the log row (without package id), the
    // send's trace and the entries' journal rows in one transaction, so a run that
    // is killed meanwhile, or cannot mark the entries afterwards, never sends them
    // again and the next start says so.
    if (m_context.stopping()) {
        gateway.clearsmsbasket();
        return;
    }
    const QDateTime before = m_context.clock.now();
    SendTrace trace(m_db, SendTrace::ServiceTable, m_context.heldIds());
    const auto traced = trace.begin(
        TraceKind, numbers.join(QStringLiteral(", ")), numbers.size(), before, SendTrace::LogRow{SendType, LogText},
        [&](QString *e) {
            for (const QVariant &id : std::as_const(sent)) {
                if (!journal.add(ServiceJournal::AgendaSent, id.toString(), before.date(), QStringLiteral("sending"),
                                 before, e))
                    return false;
            }
            return true;
        },
        &error);
    if (!traced) {
        m_context.trouble(QStringLiteral("Ajanda hatırlatmaları gönderilmedi: gönderim kaydı yazılamadı"), error);
        gateway.clearsmsbasket();
        return;
    }
    m_context.journalBegin(traced->token, TraceKind, SendType, LogText, before, subjects);

    const ServiceConfig &config = m_context.config;
    const auto result = gateway.send(config.gatewayUserName(), config.VantrelPassword, QString(), QString());
    gateway.clearsmsbasket();
    QVariantList journalBinds{ServiceJournal::AgendaSent};
    for (const QVariant &id : std::as_const(sent))
        journalBinds << id.toString();
    const QString journalRows = QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref IN (%1)")
                                    .arg(SqlMarks(sent.size()));
    const QString packageId = GatewayProtocol::packageIdFromReply(result.reply);
    m_context.journalSettle(traced->token, result.outcome, packageId);
    if (result.outcome == SendOutcome::Refused) {
        qCDebug(lcAgenda) << "agenda package refused:" << result.reply.left(100);
        // Nothing went out: pending again for the next run, said once a day for each kind of refusal.
        if (!trace.settle(*traced, result.outcome, QString(),
                          [&](QString *e) { return Sql::exec(m_db, journalRows, journalBinds, e); }, &error))
            qCWarning(lcAgenda) << "agenda entries not taken cannot be freed:" << error;
        const QDateTime now = m_context.clock.now();
        if (journal.addOncePerDay(ServiceJournal::RefusedNotice, QStringLiteral("agenda:") + RefusalKind(result),
                                  now.date(), now)
                .value_or(false))
            notice(QStringLiteral("%1 ajanda hatırlatması gönderilemedi (%2). Hatırlatmalar bekliyor; her denemede "
                                  "yeniden gönderilecek.")
                       .arg(sent.size())
                       .arg(RefusalReason(result)));
        return;
    }
    if (result.outcome == SendOutcome::Unknown)
        notice(QStringLiteral("%1 ajanda hatırlatması ağ geçidine gönderildi, ancak sonucu alınamadı; gönderilmiş "
                              "sayılıyor ve tekrar gönderilmeyecek. Textoria'da SMS Raporları sayfasından kontrol "
                              "ediniz.")
                   .arg(sent.size()));

    // Taken or unknown: the entries are sent, their journal rows settled with the log row.
    // The writes own what they use: a taken send whose record fails is written later.
    const bool recorded = trace.settle(
        *traced, result.outcome, packageId,
        [db = m_db, sent, journalRows, journalBinds](QString *e) {
            return Sql::exec(db,
                             QStringLiteral("UPDATE Ajanda SET status = '1' WHERE id IN (%1)").arg(SqlMarks(sent.size())),
                             sent, e)
                   && Sql::exec(db, journalRows, journalBinds, e);
        },
        &error);
    if (recorded)
        return;
    if (trace.held()) {
        m_context.packageHeld(QStringLiteral("%1 ajanda hatırlatması").arg(sent.size()), packageId, error);
        return;
    }
    qCWarning(lcAgenda) << "sent agenda entries cannot be recorded:" << error;
    m_context.prompt.message(RecordFailedText, RecordFailedTitle, Prompt::Icon::Critical, Prompt::Buttons::Ok);
    m_context.endProgram();
}
