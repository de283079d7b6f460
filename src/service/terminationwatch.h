#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals by which a desktop session or a user ends a program
// (SIGTERM at log-out, SIGHUP, SIGINT) into a Qt signal delivered by the event
// loop, so the program can end the normal way: timers off, database closed,
// lock released. One watch per process.
class TerminationWatch : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void requested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
