#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class Clock;

// The service's timers: slots with an interval, each running one job, one job at a time.
//
// A slot is off while its job runs and comes due again one full interval after the
// job has ended. A slot that comes due while another job runs (a job that waits for
// the network spins a local event loop, in which our timer still fires) waits until
// that job has ended; slots then run in the order in which they came due. Time is
// the injected clock's, so tests drive the slots with a fake clock and runDue().
class JobScheduler : public QObject
{
    Q_OBJECT
public:
    // A job returns false to leave its slot off for the rest of the run.
    using Job = std::function<bool()>;

    explicit JobScheduler(const Clock &clock, QObject *parent = nullptr);

    // A new slot, on, due one interval from now. Returns its number.
    int add(const QString &name, std::chrono::milliseconds interval, Job job);

    // Lets a real timer call runDue() whenever the next slot comes due.
    void start();
    // Switches every slot off for good; a job that is running finishes.
    void halt();

    // Runs every slot whose time has come, one after another, unless a job is running.
    void runDue();

    bool isHalted() const { return m_halted; }
    bool isBusy() const { return m_busy; }
    bool isOn(int slot) const { return m_slots.at(slot).on; }
    QString name(int slot) const { return m_slots.at(slot).name; }
    // When the slot next comes due (ms since the epoch of the clock).
    qint64 dueAt(int slot) const { return m_slots.at(slot).dueAt; }

private:
    struct Slot {
        QString name;
        qint64 interval = 0;
        Job job;
        qint64 dueAt = 0;
        bool on = true;
    };
    qint64 nowMs() const;
    int nextDue(qint64 now);
    void arm();

    const Clock &m_clock;
    QList<Slot> m_slots;
    QTimer m_pump;
    bool m_driven = false;
    bool m_busy = false;
    bool m_halted = false;
};
