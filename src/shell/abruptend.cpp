#include "shell/abruptend.h"

#include "core/platform/offthread.h"
#include "core/platform/pendingfiles.h"
#include "shell/textoriaapp.h"
#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {
std::function<void()> g_closing;
std::atomic_bool g_armed = false;
QtMessageHandler g_previousHandler = nullptr;

void atExit()
{
    if (!g_armed.exchange(false))
        return;
    // Only where the program's objects live; an exit from another thread leaves
    // them to the next start, as a kill does.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (g_closing)
        g_closing();
}

// The display plugin says why just before it calls exit(1): heard here, the
// closing runs while everything the process made still stands (among the exit
// handlers, what worker threads made lazily may already be gone under them).
// The exit handler stays the way for an exit that says nothing first.
void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")))
        atExit();
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

AbruptEnd::AbruptEnd(std::function<void()> closing)
{
    static const bool registered = std::atexit(atExit) == 0;
    static const QtMessageHandler previous = qInstallMessageHandler(onMessage);
    g_previousHandler = previous;
    g_closing = std::move(closing);
    g_armed = registered;
}

AbruptEnd::~AbruptEnd()
{
    g_armed = false;
    g_closing = nullptr;
}

std::function<void()> AbruptEnd::textoriaClosing(TextoriaApp &app, std::function<void()> releaseLock)
{
    return [&app, releaseLock = std::move(releaseLock)] {
        QTextStream(stderr) << QStringLiteral("Textoria kapanıyor (ekran bağlantısı kesildi).") << Qt::endl;
        WindowLife::programEnds();
        // Nothing writes the files below any more, then they go. A job that
        // waits for this thread is not waited for past the bound.
        OffThread::endEveryJobWithin(QDeadlineTimer(10000));
        PendingFiles::removeAll();
        app.keepHeld();
        if (releaseLock)
            releaseLock();
    };
}
