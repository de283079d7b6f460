#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals by which a desktop session or a user ends a program
// (SIGTERM at log-out or shutdown, SIGHUP, SIGINT) into a Qt signal delivered by
// the event loop (a modal box's too), so the program can end the normal way: what
// it holds written, timers off, database closed, lock released. Both programs
// watch through it; one watch per process, made before anything that a signal
// must not cut short.
class TerminationWatch : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

    bool isActive() const { return m_notifier != nullptr; }
    // Whether a watched signal came, also while the event loop does not run yet
    // (a long job in progress can end between its steps).
    static bool pending();

signals:
    void requested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
