/*
 * Runs work off the GUI thread with the busy sign set, and returns only after the runner has
 * finished.
 */
#include "ui/offthread.h"

#include "ui/busysign.h"

void RunOffThread(OffThread::Runner &runner, OffThread::Runner::Work work)
{
    BusySign sign;
    sign.setBusy(true);
    runner.start(std::move(work));
    runner.wait(QEventLoop::ExcludeUserInputEvents);
}

void RunOffThread(const std::function<void()> &work)
{
    OffThread::Runner runner;
    RunOffThread(runner, [&work](OffThread::Job &) { work(); });
}
