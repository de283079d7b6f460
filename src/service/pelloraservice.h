#pragma once

#include "core/db/heldpackageids.h"
#include "service/jobscheduler.h"
#include "service/noticethrottle.h"
#include "core/net/providersettings.h"
#include "core/text/bufferpool.h"
#include "core/platform/secretstore.h"
#include "service/serviceconfig.h"
#include "service/sendjournal.h"
#include "service/servicefiles.h"

#include <QObject>

#include <chrono>
#include <memory>

class Clock;
class Prompt;
class ServiceJobs;

namespace Pellora {
class Gateway;
}

// The pace of the service's four timers.
struct ServiceIntervals {
    std::chrono::milliseconds stopWatch{100};
    std::chrono::milliseconds otoMesaj{60000};
    std::chrono::milliseconds interactive{10000};
    std::chrono::milliseconds ajanda{30000};

    // The working timers `factor` times faster (at least 1 ms each); the stop
    // watch keeps its pace. For tests that run the real program.
    static ServiceIntervals spedUp(int factor);
};

// The running service: what the hidden window of a desktop program would hold.
// Its four timers: the stop watch, which ends the service when the status row
// asks for it, and three working timers that re-read the configuration record
// and run their job. The gateway object is made at its first use and shared by
// every job for the whole run.
class PelloraService : public QObject
{
    Q_OBJECT
public:
    enum TimerSlot { Timer1, Timer2, Timer3, Timer4 };

    using Intervals = ServiceIntervals;

    // The timers count from here on; start() lets them fire on their own. `files`
    // name the data folder the program resolved at start.
    PelloraService(const Clock &clock, ServiceJobs &jobs, Prompt &prompt, ProviderSettings settings,
                   ServiceFiles files, Intervals intervals = {}, QObject *parent = nullptr);
    ~PelloraService() override;

    void start();
    // data.mdb was locked by another program when the service started: its status
    // row is written first thing once it frees, and no job runs before that.
    void waitForDataFile() { m_statusPending = true; }
    // What the last run left (package ids it held, sends it left unsettled) is
    // written and said before any job runs: now, and again before each job and
    // stop check until it succeeds. Whether it is done.
    bool settleStart();
    // Ends the service as soon as no job runs: at once when idle, else right after
    // the running job (the way a stop request in the status row is seen).
    void requestEnd();
    JobScheduler &scheduler() { return m_scheduler; }

    const ServiceConfig &config() const { return m_config; }
    Pellora::Gateway &gateway();
    bool hasGateway() const { return bool(m_gateway); }
    bool hasEnded() const { return m_ended; }
    const HeldPackageIds &heldIds() const { return m_held; }

signals:
    // The service has ended: every timer is off and the program should exit now.
    void ended();

private:
    bool stopWatch();
    // Whether a job should start no further request: a signal or the status row.
    bool stopAsked();
    bool runJob(TimerSlot slot);
    // Writes the package ids held since a record failed, and says each one written.
    void writeHeld();
    void end();

    const Clock &m_clock;
    ServiceJobs &m_jobs;
    Prompt &m_prompt;
    ProviderSettings m_settings;
    ServiceFiles m_files;
    BufferPool m_buffers; // the request buffer pool of this run
    SecretStore m_secrets;
    ServiceConfig m_config;
    std::unique_ptr<Pellora::Gateway> m_gateway;
    JobScheduler m_scheduler;
    NoticeThrottle m_throttle; // the run's notices of troubles, each kind at most once an hour
    HeldPackageIds m_held;     // package ids of taken sends not yet written
    SendJournal m_sent;        // what was sent, by its subjects, beside data.mdb
    bool m_statusPending = false; // status row "1" still to be written (waitForDataFile)
    bool m_startSettled = false;  // settleStart() is done
    QString m_startError;         // why settleStart() last failed
    bool m_ended = false;
    bool m_endRequested = false;
};
