#include "ui/offthread.h"

#include "ui/busysign.h"
#include "ui/inputguard.h"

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

void RunOffThreadStoppable(QWidget *guarded, const std::function<void()> &work)
{
    InputGuard guard(guarded);
    OffThread::Runner runner;
    runner.start([&work](OffThread::Job &) { work(); });
    runner.wait(QEventLoop::AllEvents);
}
