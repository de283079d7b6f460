#include "service/pelloraservice.h"
#include "service/serviceoptions.h"

#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "core/platform/prompt.h"
#include "core/platform/terminationwatch.h"
#include "service/servicegateway.h"
#include "service/servicejobs.h"
#include "service/servicejournal.h"

#include <algorithm>

ServiceIntervals ServiceIntervals::spedUp(int factor)
{
    ServiceIntervals out;
    if (factor <= 1)
        return out;
    const auto faster = [factor](std::chrono::milliseconds ms) {
        return std::max(std::chrono::milliseconds(1), ms / factor);
    };
    out.otoMesaj = faster(out.otoMesaj);
    out.interactive = faster(out.interactive);
    out.ajanda = faster(out.ajanda);
    return out;
}

PelloraService::PelloraService(const Clock &clock, ServiceJobs &jobs, Prompt &prompt, ProviderSettings settings,
                               ServiceFiles files, Intervals intervals, QObject *parent)
    : QObject(parent), m_clock(clock), m_jobs(jobs), m_prompt(prompt), m_settings(std::move(settings)),
      m_files(std::move(files)), m_secrets(m_files.dataFolder), m_scheduler(clock),
      m_held(m_files.heldPackageIds()),
      m_sent(m_files.sendJournal(), ServiceOptions::read(m_files.options()).sentJournalCapacity)
{
    // An id whose send a restore took goes to what that send was about, when the
    // restored file holds it.
    m_held.setSubjectWriter([this](QSqlDatabase db, const HeldPackageIds::Held &h, QString *error) {
        return h.table == SendTrace::ServiceTable ? m_sent.writeHeldSubjects(db, h.token, h.msgid, error)
                                                  : std::optional<bool>(false);
    });
    // Added in timer order: when several come due together, the stop watch goes first.
    m_scheduler.add(QStringLiteral("Timer1"), intervals.stopWatch, [this] { return stopWatch(); });
    m_scheduler.add(QStringLiteral("Timer2"), intervals.otoMesaj, [this] { return runJob(Timer2); });
    m_scheduler.add(QStringLiteral("Timer3"), intervals.interactive, [this] { return runJob(Timer3); });
    m_scheduler.add(QStringLiteral("Timer4"), intervals.ajanda, [this] { return runJob(Timer4); });
}

PelloraService::~PelloraService()
{
    // A hold is a state of a running Pellora: once it has ended, Textoria says
    // nothing that would "go on by itself".
    PelloraHold::release(m_files.dataFolder);
}

void PelloraService::start()
{
    m_scheduler.start();
}

Pellora::Gateway &PelloraService::gateway()
{
    if (!m_gateway)
        m_gateway = std::make_unique<Pellora::Gateway>(m_settings, m_buffers);
    return *m_gateway;
}

void PelloraService::requestEnd()
{
    m_endRequested = true;
    if (!m_scheduler.isBusy())
        end();
}

bool PelloraService::settleStart()
{
    if (m_startSettled)
        return true;
    if (m_statusPending) {
        if (!PelloraStatus::write(PelloraStatus::Running, &m_startError))
            return false;
        m_statusPending = false;
        m_prompt.message(QStringLiteral("Veri dosyası (data.mdb) artık kilitli değil; Pellora çalışmaya başladı."),
                         QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
    }
    if (!Db::OpenDatabase(&m_startError))
        return false;
    // An id still held (the file takes no write now) is retried before each job;
    // its send is not said as one of unknown outcome meanwhile.
    QString heldError;
    m_held.readFile();
    if (!RestoreSentSends(Db::DbConnection(), m_sent, m_held.tokens(), m_prompt, &m_startError, m_files.dataFolder,
                          [this] { return stopAsked(); })) {
        // Stopped part-way: the rest is made good at the next start; nothing to say.
        if (stopAsked())
            return false;
        // A journal that cannot be read holds the start (no job runs, none sends)
        // and is read again at each tick; said once an hour.
        if (m_sent.unreadable()) {
            SayUnreadableSendJournal(m_sent, m_throttle, m_prompt, m_clock);
            // Where the user looks: Textoria says it at its start and on the pages that wait.
            QString error;
            if (!PelloraHold::hold(m_files.dataFolder, m_sent.holdOf(), &error))
                qWarning("the hold cannot be kept for Textoria: %s", qPrintable(error));
        } else
            m_throttle.trouble(m_prompt, m_clock,
                               QStringLiteral("Pellora'nın gönderim günlüğü veri dosyasına yazılamadı"), m_startError);
        return false;
    }
    PelloraHold::release(m_files.dataFolder);
    WriteHeldPackageIds(Db::DbConnection(), m_held, m_prompt, &heldError);
    if (!ReportUnsettledSends(Db::DbConnection(), m_prompt, m_held.tokens(), &m_startError)) {
        m_throttle.trouble(m_prompt, m_clock, QStringLiteral("Pellora'nın başlangıç kayıtları okunamadı"),
                           m_startError);
        return false;
    }
    m_startSettled = true;
    return true;
}

bool PelloraService::stopWatch()
{
    // While data.mdb stays locked since the start, the status row still holds what
    // it held before (a stop asked of an earlier run, say): it is not read as a
    // stop request of this one.
    if (!m_endRequested && m_statusPending && !settleStart() && m_statusPending
        && NoticeThrottle::kindOf(m_startError) == NoticeThrottle::Kind::Locked)
        return true;
    if (!m_endRequested) {
        QString error;
        const auto status = PelloraStatus::read(&error);
        if (status && !PelloraStatus::asksToStop(status))
            return true;
        // A status that cannot be read is no stop request but a fault (data.mdb moved,
        // deleted or replaced, or damaged): said, and the service ends rather than
        // work on without its file; Textoria's next start starts it again.
        if (!status)
            m_prompt.message(QStringLiteral("Durum bilgisi okunamıyor, Pellora durdu: ") + error,
                             QStringLiteral("Pellora"), Prompt::Icon::Critical, Prompt::Buttons::Ok);
    }
    end();
    return false;
}

bool PelloraService::stopAsked()
{
    // A signal that came during the job (the event loop has not run it yet) too.
    if (m_endRequested || TerminationWatch::pending())
        return true;
    // A stop request in the status row counts as well; a status that cannot be read
    // is left to the stop watch, which says why it ends.
    const auto status = PelloraStatus::read();
    return status && PelloraStatus::asksToStop(status);
}

bool PelloraService::runJob(TimerSlot slot)
{
    if (!settleStart())
        return true; // tried again at the next tick
    writeHeld();
    QString notStored;
    readsettings(m_config, m_secrets, &notStored);
    if (!notStored.isEmpty())
        m_throttle.trouble(m_prompt, m_clock, QStringLiteral("Gateway şifresi saklanamadı; tablodaki şifre kullanılıyor"),
                           notStored);
    // Without a user name the greetings and reminders stay off until the next start.
    if ((slot == Timer2 || slot == Timer4) && m_config.VantrelUserName.isEmpty())
        return false;

    const JobContext context(
        m_config, [this]() -> Pellora::Gateway & { return gateway(); }, m_clock, m_prompt, m_secrets, m_settings,
        m_files, [this] { end(); }, [this] { return stopAsked(); }, &m_throttle, &m_held, &m_sent);
    switch (slot) {
    case Timer2:
        m_jobs.OtoMesaj(context);
        break;
    case Timer3:
        m_jobs.InteractiveStart(context);
        break;
    case Timer4:
        m_jobs.AjandaStart(context);
        break;
    case Timer1:
        break;
    }
    // Pairs that a job added but did not send (a failed step part-way) would
    // otherwise travel with the next job's request, to that job's recipients.
    if (m_gateway)
        m_gateway->clearsmsbasket();
    if (m_endRequested) {
        end();
        return false;
    }
    return true;
}

void PelloraService::writeHeld()
{
    if (m_held.isEmpty() || !Db::OpenDatabase())
        return;
    WriteHeldPackageIds(Db::DbConnection(), m_held, m_prompt);
}

void PelloraService::end()
{
    if (m_ended)
        return;
    // Before it ends: what is held is written if it can be; else it waits in its
    // file for the next start.
    writeHeld();
    m_ended = true;
    m_scheduler.halt();
    emit ended();
}
