/*
 * JobContext gives jobs the run's shared objects and turns record failures into notices. It sends
 * them through the run's NoticeThrottle when there is one, and writes journal entries only when a
 * SendJournal was given. Each ServiceJobs job first opens the database. If the open fails, it
 * reports this as a trouble and skips the job. Otherwise it hands Db::DbConnection() to the class
 * that does the work. InteractiveStart also gives that class the member schedule, which outlives
 * each single poll.
 */
#include "service/servicejobs.h"

#include "core/db/database.h"
#include "service/agendareminders.h"
#include "service/automaticmessages.h"
#include "service/inboundpoll.h"
#include "service/noticethrottle.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"

#include <QLoggingCategory>


namespace {
// The open error reaches the user through JobContext::trouble, so it is throttled like any other
// trouble of the run.
bool databaseOpen(const JobContext &context)
{
    QString error;
    if (Db::OpenDatabase(&error))
        return true;
    context.trouble(QStringLiteral("Veri dosyası açılamadı"), error);
    return false;
}
} // namespace

void JobContext::trouble(const QString &what, const QString &error) const
{
    // A new local throttle is made for each call, so without m_throttle nothing is remembered and
    // every trouble is reported.
    NoticeThrottle once;
    (m_throttle ? *m_throttle : once).trouble(prompt, clock, what, error);
}

void JobContext::journalBegin(const QString &token, const QString &what, const QString &msgtype,
                              const QString &msgbody, const QDateTime &moment,
                              const QList<SendJournal::Subject> &subjects) const
{
    QString error;
    // A null m_sent skips the journal with no notice. The two empty fields are left blank at begin
    // time.
    if (m_sent && !m_sent->begin({token, QString(), QString(), what, msgtype, msgbody, moment, subjects}, &error))
        trouble(QStringLiteral("Pellora'nın gönderim günlüğü yazılamadı"), error);
}

void JobContext::journalSettle(const QString &token, SendOutcome outcome, const QString &msgid) const
{
    QString error;
    // A failed settle is reported the same way as a failed begin. The data.mdb record is not
    // touched here.
    if (m_sent && !m_sent->settle(token, outcome, msgid, &error))
        trouble(QStringLiteral("Pellora'nın gönderim günlüğü yazılamadı"), error);
}

void JobContext::packageHeld(const QString &what, const QString &msgid, const QString &error) const
{
    // An empty msgid is shown as "yok" so the sentence stays whole.
    prompt.message(QStringLiteral("%1 ağ geçidine ulaştı (paket numarası %2), ancak veri dosyasına yazılamadı (%3). Paket "
                                  "numarası saklanıyor ve yazılabildiği anda yazılacak; gönderim tekrarlanmayacak.")
                       .arg(what, msgid.isEmpty() ? QStringLiteral("yok") : msgid, error),
                   QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

void ServiceJobs::OtoMesaj(const JobContext &context)
{
    if (databaseOpen(context))
        AutomaticMessages(context, Db::DbConnection()).run();
}

void ServiceJobs::InteractiveStart(const JobContext &context)
{
    if (!databaseOpen(context))
        return;
    InboundPoll poll(context, Db::DbConnection());
    // m_sharing belongs to ServiceJobs, not to the poll, so when the account was last checked for
    // another PC carries over from one 10 s poll to the next.
    poll.watchSharing(&m_sharing);
    poll.run();
}

void ServiceJobs::AjandaStart(const JobContext &context)
{
    if (databaseOpen(context))
        AgendaReminders(context, Db::DbConnection()).run();
}
