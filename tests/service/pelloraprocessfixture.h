#pragma once

#include "provider-sim/providersimulator.h"
#include "support/inboundreadout.h"

#include <QDir>
#include <QObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What the tests that run the real `pellora` share: a data folder whose data.mdb
// Textoria's first start made, an autostart folder, the simulator with a
// logged-in user's account, and the ways to start the program and read what it did.
class PelloraProcessFixture : public QObject
{
    Q_OBJECT

protected:
    // For init() and cleanup() of each test class.
    void setUpFolder();
    void tearDownFolder();

    QProcessEnvironment environment() const;
    QString status();
    // The program (the built pellora when empty) on this folder.
    bool startService(QProcess &p, const QString &program = {});
    // The account, secrets and reply settings of a logged-in user, and the simulator.
    void prepareAccount(ProviderSimulator &sim);
    int count(const QString &table);
    static int requests(const ProviderSimulator &sim, const QString &service);
    // What the service wrote to notices.log in the data folder.
    QString notices() const;
    // Until a later poll than the current one has begun: the job before it has ended.
    static bool waitForNextPoll(const ProviderSimulator &sim);
    // Due work of every kind on 2 March: `kinds` of "agenda", "birthday",
    // "anniversary", "custom", "custom2"; numbers differ by kind.
    void prepareDueWork(const QStringList &kinds, int agendaEntries = 1);
    // Until the running service has begun `polls` more polls.
    static bool waitForPolls(const ProviderSimulator &sim, int polls);
    // The PC switched off: the service killed, and what it had sent before it died
    // taken in and answered by the simulator as it stands (the simulator reads on
    // this thread, so a request written while the test was busy would otherwise be
    // answered by whatever the test sets up next).
    static bool killAndSettle(QProcess &service, ProviderSimulator &sim);
    // The service on the simulator, its working timers a hundred times faster.
    // `requestTimeoutMs` > 0 shortens its request time-out.
    // `wrapper`: a program and its arguments that run pellora (unshare, say).
    bool startFast(QProcess &service, const ProviderSimulator &sim, const QString &start = {}, int requestTimeoutMs = 0,
                   const QStringList &wrapper = {});
    // Someone else reads the account's unread messages out (a month ago, another PC).
    static bool readOut(const ProviderSimulator &sim) { return readOutInbound(sim); }
    // A second PC's data folder at `folder`: this folder's data file as it is now
    // with an identity of its own, and its secrets (the same accounts).
    bool copyAsAnotherPc(const QString &folder);
    // Runs `use` on the data file in `folder` through a connection of its own.
    static bool onDataFileIn(const QString &folder, const std::function<bool(const QSqlDatabase &)> &use);
    QString entryPath() const { return QDir(m_configDir->path()).filePath(QStringLiteral("autostart/pellora.desktop")); }

    QString homePath() const { return m_homeDir->path(); }
    std::unique_ptr<QTemporaryDir> m_homeDir;
    std::unique_ptr<QTemporaryDir> m_configDir;
};
