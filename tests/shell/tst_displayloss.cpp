// The X server going away under the real program (a log-out, a remote session
// dropped): each run on an X server of its own, which the test ends while the
// program shows one kind of window. The program ends as a signal ends it: its
// lock is let go (no lock file is left), it says why on stderr, and the next
// start on the same folder says nothing of a program that did not end well.
#include "provider-sim/providersimulator.h"
#include "support/seededrun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>

namespace {

// Waits for `ready`, turning the event loop (the simulator answers on this thread).
bool waitFor(const std::function<bool()> &ready, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!ready() && !deadline.hasExpired())
        QTest::qWait(50);
    return ready();
}

// An X server of the test's own, on a display no other is using.
class OwnXServer
{
public:
    bool start()
    {
        // The server picks a display no other is using and writes its number
        // once it takes clients: that line is the sign it is ready.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(30000))
            return false;
        QByteArray said;
        waitFor([&] {
            said += m_server.readAllStandardOutput();
            return said.contains('\n') || m_server.state() != QProcess::Running;
        }, 120000);
        bool isNumber = false;
        const int number = said.trimmed().toInt(&isNumber);
        if (!isNumber || m_server.state() != QProcess::Running)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }
    ~OwnXServer() { end(SIGKILL); }
    // Ends the server by `signalNumber` and waits until it has gone.
    bool end(int signalNumber)
    {
        if (m_server.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(m_server.processId()), signalNumber);
        return m_server.waitForFinished(60000);
    }
    const QString &display() const { return m_display; }

    // The names of the visible windows now.
    QStringList windowNames() const
    {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("getwindowname"),
                                                 QStringLiteral("%@")});
        if (!search.waitForFinished(30000)) {
            search.kill();
            search.waitForFinished();
            return {};
        }
        return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    int xdotool(const QStringList &args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private:
    QProcess m_server;
    QString m_display;
};

void start(QProcess &textoria, const OwnXServer &x, const QString &home, const QString &config, const QUrl &provider)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    env.insert(QStringLiteral("TEXTORIA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), provider.toString());
    textoria.setProcessEnvironment(env);
    textoria.start(QStringLiteral(TEXTORIA_PROGRAM), {});
}

void endProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
}

// A run's simulated provider (answering on this thread) and its folders.
struct Folders
{
    ProviderSimulator sim;
    QTemporaryDir home;
    QTemporaryDir config;
    bool ready()
    {
        if (!sim.start(0))
            return false;
        sim.answerCurrentVersions();
        return home.isValid() && config.isValid();
    }
    QString lockPath() const { return QDir(home.path()).filePath(QStringLiteral("textoria.lock")); }
    // A lock file no process holds, as a kill leaves it.
    bool leaveLock(const QByteArray &bytes) const
    {
        QFile left(lockPath());
        return left.open(QIODevice::WriteOnly) && left.write(bytes) == bytes.size();
    }
};

} // namespace

class TestDisplayLoss : public QObject
{
    Q_OBJECT
private slots:
    void serverGoneUnderEveryWindow_data();
    void serverGoneUnderEveryWindow();
    void serverGoneAtDrawnMoments();

private:
    // A start after the end on the same folder, on a server of its own, says
    // nothing of a program that did not end well (unless a lock file was left
    // before the first start and that start never took it over).
    void nextStartSaysNothing(const QString &home, const QString &config, const QUrl &provider,
                              bool lockLeftBefore = false);
};

void TestDisplayLoss::serverGoneUnderEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("signalNumber");
    for (const char *window : {"login", "warning box", "main window"}) {
        // A log-out ends the server; a dropped session kills it.
        QTest::addRow("%s, server ended", window) << QString::fromLatin1(window) << int(SIGTERM);
        QTest::addRow("%s, server killed", window) << QString::fromLatin1(window) << int(SIGKILL);
    }
}

void TestDisplayLoss::serverGoneUnderEveryWindow()
{
    QFETCH(QString, window);
    QFETCH(int, signalNumber);
    Folders run;
    QVERIFY(run.ready());
    const QString lockPath = run.lockPath();
    // A lock file no process holds: taken over and said in a box that waits for the user.
    if (window == u"warning box")
        QVERIFY(run.leaveLock("2147483000\ntextoria\nhost\n"));

    QString stderrText;
    {
        OwnXServer x;
        QVERIFY(x.start());
        QProcess textoria;
        start(textoria, x, run.home.path(), run.config.path(), run.sim.baseUrl());
        QVERIFY(textoria.waitForStarted());
        const auto ended = qScopeGuard([&textoria] { endProcess(textoria); });
        const QString wanted = window == u"warning box" ? QStringLiteral("Uyarı")
                               : window == u"login"     ? QStringLiteral("Textoria Kullanıcı Girişi")
                                                        : QStringLiteral("Textoria");
        if (window == u"main window") {
            QVERIFY(waitFor([&] { return x.windowNames().contains(QStringLiteral("Textoria Kullanıcı Girişi")); }, 90000));
            QCOMPARE(x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^Textoria Kullanıcı Girişi$"), QStringLiteral("windowfocus"),
                                QStringLiteral("--sync")}),
                     0);
            const QStringList typed{QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01")};
            for (const QString &text : typed) {
                QCOMPARE(x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}), 0);
                QCOMPARE(x.xdotool({QStringLiteral("key"), text == typed.last() ? QStringLiteral("Return")
                                                                               : QStringLiteral("Tab")}),
                         0);
            }
        }
        QVERIFY2(waitFor([&] { return x.windowNames().contains(wanted); }, 120000),
                 qPrintable(x.windowNames().join(u',') + u'\n' + QString::fromUtf8(textoria.readAllStandardError())));
        QCOMPARE(textoria.state(), QProcess::Running);
        QVERIFY(QFile::exists(lockPath));

        QSignalSpy finished(&textoria, &QProcess::finished);
        QVERIFY(x.end(signalNumber));
        QVERIFY(finished.count() > 0 || finished.wait(120000));
        stderrText = QString::fromUtf8(textoria.readAllStandardError());
        QCOMPARE(textoria.exitStatus(), QProcess::NormalExit);
        QVERIFY2(stderrText.contains(QStringLiteral("Textoria kapanıyor (ekran bağlantısı kesildi).")),
                 qPrintable(stderrText));
        QVERIFY2(!QFile::exists(lockPath), qPrintable(stderrText));
    }

    nextStartSaysNothing(run.home.path(), run.config.path(), run.sim.baseUrl());
}

// The server ended or killed at a drawn moment of the program's start and
// first minutes (its connection made or not yet, the lock taken or not yet, a
// box of the start up, the login typed or not): whatever the moment, no lock
// file is left and the next start says nothing.
void TestDisplayLoss::serverGoneAtDrawnMoments()
{
    SeededRun run("DISPLAYLOSS_SEED", "DISPLAYLOSS_CASES", 4);
    for (int c = 0; c < run.cases; ++c) {
        const bool leftLock = run.random.bounded(2);
        const bool logIn = run.random.bounded(2);
        const int afterMs = run.random.bounded(4000);
        const int signalNumber = run.random.bounded(2) ? SIGTERM : SIGKILL;
        const QString label = QStringLiteral("case %1: %2lock left, %3login typed, server gone after %4 ms by %5")
                                  .arg(c)
                                  .arg(leftLock ? QString() : QStringLiteral("no "), logIn ? QString() : QStringLiteral("no "))
                                  .arg(afterMs)
                                  .arg(QString::fromLocal8Bit(::strsignal(signalNumber)));
        Folders folders;
        QVERIFY(folders.ready());
        const QString lockPath = folders.lockPath();
        const QByteArray leftLockBytes("2147483000\ntextoria\nhost\n");
        if (leftLock)
            QVERIFY(folders.leaveLock(leftLockBytes));
        {
            OwnXServer x;
            QVERIFY(x.start());
            QProcess textoria;
            start(textoria, x, folders.home.path(), folders.config.path(), folders.sim.baseUrl());
            QVERIFY(textoria.waitForStarted());
            const auto ended = qScopeGuard([&textoria] { endProcess(textoria); });
            QDeadlineTimer moment(afterMs);
            if (logIn && waitFor([&] { return x.windowNames().contains(QStringLiteral("Textoria Kullanıcı Girişi"))
                                              || moment.hasExpired(); },
                                 120000)
                && !moment.hasExpired()) {
                x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Textoria Kullanıcı Girişi$"), QStringLiteral("windowfocus")});
                x.xdotool({QStringLiteral("type"), QStringLiteral("demo\tdemo123\tDEMO01\n")});
            }
            waitFor([&] { return moment.hasExpired(); }, afterMs + 1000);
            QSignalSpy finished(&textoria, &QProcess::finished);
            QVERIFY(x.end(signalNumber));
            QVERIFY2(textoria.state() == QProcess::NotRunning || finished.wait(120000), qPrintable(label));
            const QString said = QString::fromUtf8(textoria.readAllStandardError());
            // Before its connection was made the program cannot start at all, and
            // in the first moments after it, before its start begins, it holds no
            // lock yet: the folder is as it was. Once its start began, it ends as
            // a signal ends it.
            QFile lockNow(lockPath);
            const bool asItWas = leftLock ? lockNow.open(QIODevice::ReadOnly) && lockNow.readAll() == leftLockBytes
                                          : !QFile::exists(lockPath);
            const bool connected = textoria.exitStatus() == QProcess::NormalExit;
            // A server gone while the display plugin was still starting (its connection
            // made, its extensions not yet asked) leaves the plugin unable to start:
            // the program never began, and the folder is as it was.
            const bool pluginNeverStarted =
                said.contains(QStringLiteral("no Qt platform plugin could be initialized")) && asItWas;
            QVERIFY2(connected ? said.contains(QStringLiteral("Textoria kapanıyor")) || asItWas
                               : said.contains(QStringLiteral("could not connect to display")) || pluginNeverStarted,
                     qPrintable(label + u'\n' + said));
            QVERIFY2(!QFile::exists(lockPath) || asItWas, qPrintable(label + u'\n' + said));
        }
        nextStartSaysNothing(folders.home.path(), folders.config.path(), folders.sim.baseUrl(), QFile::exists(lockPath));
        if (QTest::currentTestFailed()) {
            qWarning("%s", qPrintable(label));
            return;
        }
    }
}

void TestDisplayLoss::nextStartSaysNothing(const QString &home, const QString &config, const QUrl &provider,
                                           bool lockLeftBefore)
{
    const QString lockPath = QDir(home).filePath(QStringLiteral("textoria.lock"));
    OwnXServer x;
    QVERIFY(x.start());
    QProcess next;
    start(next, x, home, config, provider);
    QVERIFY(next.waitForStarted());
    const auto ended = qScopeGuard([&next] { endProcess(next); });
    QStringList shown;
    QVERIFY(waitFor([&] { return !(shown = x.windowNames()).isEmpty(); }, 120000));
    endProcess(next);
    const QString said = QString::fromUtf8(next.readAllStandardError());
    if (!lockLeftBefore) {
        QVERIFY2(!shown.contains(QStringLiteral("Uyarı")), qPrintable(shown.join(u',')));
        QVERIFY2(!said.contains(QStringLiteral("Kilit devralındı")) && !said.contains(QStringLiteral("düzgün kapanmamış")),
                 qPrintable(said));
    }
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFile::exists(lockPath));
}

QTEST_GUILESS_MAIN(TestDisplayLoss)
#include "tst_displayloss.moc"
