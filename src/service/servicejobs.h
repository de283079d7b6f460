#pragma once

#include "core/net/sendoutcome.h"
#include "service/accountsharing.h"
#include "service/serviceconfig.h"
#include "service/sendjournal.h"

#include <functional>

class Clock;
class HeldPackageIds;
class NoticeThrottle;
class Prompt;
class SecretStore;
struct ProviderSettings;
struct ServiceFiles;

namespace Pellora {
class Gateway;
}

// What the shell hands a job: the configuration just read, the one gateway object
// of the run (made on first use), the clock every "now" comes from, where the job's
// message boxes go, the secrets, provider addresses and data-folder files of the run,
// and the way to end the program after such a box; and whether the service has
// been asked to end, which every job looks at before each request it makes.
class JobContext
{
public:
    JobContext(const ServiceConfig &config, std::function<Pellora::Gateway &()> gateway, const Clock &clock,
               Prompt &prompt, SecretStore &secrets, const ProviderSettings &provider, const ServiceFiles &files,
               std::function<void()> endProgram, std::function<bool()> stopRequested = {},
               NoticeThrottle *throttle = nullptr, HeldPackageIds *held = nullptr, SendJournal *sent = nullptr)
        : config(config), clock(clock), prompt(prompt), secrets(secrets), provider(provider), files(files),
          m_gateway(std::move(gateway)), m_endProgram(std::move(endProgram)), m_stopRequested(std::move(stopRequested)),
          m_throttle(throttle), m_held(held), m_sent(sent)
    {
    }

    const ServiceConfig &config;
    const Clock &clock;
    Prompt &prompt;
    SecretStore &secrets;
    const ProviderSettings &provider;
    const ServiceFiles &files;

    Pellora::Gateway &gateway() const { return m_gateway(); }
    // Ends the service once the job has returned (its message box was closed).
    void endProgram() const { m_endProgram(); }
    // Whether the service is to end (a signal, or the status row's stop request):
    // a job then starts no further request and returns, leaving what is not sent
    // for the next run.
    bool stopping() const { return m_stopRequested && m_stopRequested(); }
    // A record that could not be written (`what` failed with `error`) as a notice,
    // each kind of trouble at most once an hour for the run (NoticeThrottle); said
    // every time without the run's throttle.
    void trouble(const QString &what, const QString &error) const;
    // Where a taken send whose record failed keeps its package id (null: nowhere).
    HeldPackageIds *heldIds() const { return m_held; }
    // Where each send is kept by its subjects beside data.mdb (null: nowhere).
    SendJournal *sendJournal() const { return m_sent; }
    // Keeps a send just traced (SendTrace::begin) by its subjects before its
    // request leaves, and settles it on its reply; a file that cannot take it is
    // said as a trouble (the send's data.mdb record still holds).
    void journalBegin(const QString &token, const QString &what, const QString &msgtype, const QString &msgbody,
                      const QDateTime &moment, const QList<SendJournal::Subject> &subjects) const;
    void journalSettle(const QString &token, SendOutcome outcome, const QString &msgid) const;
    // Says that `what` was taken (package `msgid`) but could not be recorded, and
    // that the id is held and will be written.
    void packageHeld(const QString &what, const QString &msgid, const QString &error) const;

private:
    std::function<Pellora::Gateway &()> m_gateway;
    std::function<void()> m_endProgram;
    std::function<bool()> m_stopRequested;
    NoticeThrottle *m_throttle;
    HeldPackageIds *m_held;
    SendJournal *m_sent;
};

// The three working jobs that the service's timers run. Each runs to its end before
// any other timer's work starts; a failing step ends the job quietly. The shell
// empties the gateway's basket after every job, so no pair outlives its job.
class ServiceJobs
{
public:
    virtual ~ServiceJobs() = default;

    // Automatic daily greetings (every 60 s, only with a gateway user name).
    virtual void OtoMesaj(const JobContext &context);
    // Inbound-message poll and replies (every 10 s).
    virtual void InteractiveStart(const JobContext &context);
    // Agenda reminders (every 30 s, only with a gateway user name).
    virtual void AjandaStart(const JobContext &context);

private:
    SharingSchedule m_sharing; // when the inbound account was last looked at for another PC
};
