#include "ui/offthread.h"

#include "ui/busysign.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

void RunOffThread(const std::function<void()> &work)
{
    QEventLoop wait;
    std::unique_ptr<QThread> worker(QThread::create(work));
    // Queued (the thread ends on its own): the quit reaches the loop even when
    // the work ends before the loop runs.
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    BusySign sign;
    sign.setBusy(true);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}
