/*
 * Runs jobs on one single-shot precise timer that arm() always aims at the earliest due slot that
 * is on. runDue() takes due slots oldest first, switches each off while its job runs, and puts it
 * back one interval after the job ends if the job returned true. m_busy stops a nested runDue()
 * from the job's own event loop from starting a second job. arm() does nothing before start() or
 * after halt().
 */
#include "service/jobscheduler.h"

#include "core/platform/clock.h"

#include <limits>

JobScheduler::JobScheduler(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_pump.setSingleShot(true);
    m_pump.setTimerType(Qt::PreciseTimer);
    connect(&m_pump, &QTimer::timeout, this, &JobScheduler::runDue);
}

int JobScheduler::add(const QString &name, std::chrono::milliseconds interval, Job job)
{
    Slot slot;
    slot.name = name;
    slot.interval = interval.count();
    slot.job = std::move(job);
    // The first run is a full interval away: a slot added at 1000 ms with an interval of 500 is
    // first due at 1500.
    slot.dueAt = nowMs() + slot.interval;
    m_slots.append(std::move(slot));
    arm();
    return int(m_slots.size() - 1);
}

void JobScheduler::start()
{
    m_driven = true;
    arm();
}

void JobScheduler::halt()
{
    m_halted = true;
    for (Slot &slot : m_slots)
        slot.on = false;
    m_pump.stop();
}

qint64 JobScheduler::nowMs() const
{
    return m_clock.now().toMSecsSinceEpoch();
}

// The slot that has been due longest (the first added on a tie); -1 when none is due.
int JobScheduler::nextDue(qint64 now)
{
    int best = -1;
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (!slot.on)
            continue;
        // A clock set back must not hold a slot off for longer than its interval.
        if (slot.dueAt > now + slot.interval)
            slot.dueAt = now + slot.interval;
        if (slot.dueAt <= now && (best < 0 || slot.dueAt < m_slots.at(best).dueAt))
            best = i;
    }
    return best;
}

void JobScheduler::runDue()
{
    if (m_busy || m_halted)
        return;
    for (;;) {
        const int i = nextDue(nowMs());
        if (i < 0)
            break;
        // The slot is switched off before its job runs, so a job that returns false leaves it off.
        m_slots[i].on = false;
        m_busy = true;
        const bool keep = m_slots[i].job();
        m_busy = false;
        // After halt() during the job, the slot is not switched back on and no later slot runs.
        if (m_halted)
            return;
        if (keep) {
            m_slots[i].on = true;
            m_slots[i].dueAt = nowMs() + m_slots[i].interval;
        }
    }
    arm();
}

void JobScheduler::arm()
{
    if (!m_driven || m_halted || m_busy)
        return;
    const qint64 now = nowMs();
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.on)
            next = std::min(next, slot.dueAt);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        m_pump.stop();
        return;
    }
    // A slot already due gives a negative gap, clamped to 0, so the timer fires at once. A gap
    // beyond the int range is capped, and the timer simply fires early and re-arms.
    m_pump.start(int(std::clamp<qint64>(next - now, 0, std::numeric_limits<int>::max())));
}
