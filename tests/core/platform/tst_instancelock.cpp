#include "core/platform/instancelock.h"

#include "core/db/pellorastatus.h"
#include "core/platform/liveprocess.h"
#include "support/seededrun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The lock of a running copy is its process: whatever a file in its place says,
// it is held while a living process holds it and taken over (and said) once none
// does; of starts at the same moment only one has it.
class TestInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void leftBehindIsTakenOver_data();
    void leftBehindIsTakenOver();
    void livingHolderKeepsIt_data();
    void livingHolderKeepsIt();
    void releasedLockLeavesNoFile();
    void startsAtOnceOnlyOneHasIt_data();
    void startsAtOnceOnlyOneHasIt();
    void withoutLocksStartsAtOnceOnlyOneHasIt_data();
    void withoutLocksStartsAtOnceOnlyOneHasIt();
    void notAFileInItsPlace();
    void withoutLocksTheFileIsTheLock_data();
    void withoutLocksTheFileIsTheLock();
    void anotherUsersFile_data();
    void anotherUsersFile();
    void oneRuleForALivingProcess();
};

namespace {
// While set, flock(2) answers as on a folder whose system keeps no locks (a
// network share without its lock service).
bool g_noLocks = false;
} // namespace

extern "C" int flock(int fd, int operation)
{
    if (g_noLocks) {
        errno = ENOLCK;
        return -1;
    }
    using Real = int (*)(int, int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}

namespace {
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<okunamadı>");
}

// A pid that named a process a moment ago and names none now.
qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
} // namespace

void TestInstanceLock::leftBehindIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::newRow("empty (killed between making and writing it)") << QByteArray() << "dosya boştu";
    QTest::newRow("garbage") << QByteArray("\x01\xff kilit değil\n") << "okunamıyordu";
    QTest::newRow("half a line") << QByteArray("12") << "okunamıyordu";
    QTest::newRow("a dead pid") << QByteArray::number(deadPid()) + "\npellora\n" + QSysInfo::machineHostName().toUtf8()
                                       + "\n"
                                << "artık kilidi tutmuyor";
    // A pid that lives but holds nothing (a reused number) is no holder either.
    QTest::newRow("a living pid that holds nothing")
        << QByteArray::number(qint64(::getppid())) + "\npellora\n" + QSysInfo::machineHostName().toUtf8() + "\n"
        << "artık kilidi tutmuyor";
}

void TestInstanceLock::leftBehindIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pellora.lock"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }

    ProcessLock lock(path);
    QString error;
    QCOMPARE(lock.take(&error), InstanceLock::Attempt::Taken);
    QVERIFY2(lock.takenOver().contains(said), qPrintable(lock.takenOver()));
    QVERIFY2(lock.takenOver().contains(path), qPrintable(lock.takenOver()));
    // The file names this process now, as QLockFile writes it.
    QVERIFY(read(path).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
    qint64 pid = 0;
    QVERIFY(QLockFile(path).getLockInfo(&pid, nullptr, nullptr));
    QCOMPARE(pid, qint64(::getpid()));

    // Held now: another start (a second lock, a QLockFile) does not have it.
    ProcessLock second(path);
    QCOMPARE(second.take(&error), InstanceLock::Attempt::HeldElsewhere);
    QVERIFY(second.takenOver().isEmpty());
    QLockFile qt(path);
    qt.setStaleLockTime(0);
    QVERIFY(!qt.tryLock(0));

    // Let go: the next one takes it with nothing to say.
    lock.unlock();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(second.take(&error), InstanceLock::Attempt::Taken);
    QVERIFY(second.takenOver().isEmpty());
}

void TestInstanceLock::livingHolderKeepsIt_data()
{
    QTest::addColumn<QByteArray>("content");
    // The holder is the flock, whatever the file says: even empty, a held file is held.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("kilit değil");
}

void TestInstanceLock::livingHolderKeepsIt()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("textoria.lock"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Another process holds it, as a copy of ours holds it (flock), and writes nothing.
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'r+')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(120)\n"),
                  path});
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    ProcessLock lock(path);
    QString error;
    QCOMPARE(lock.take(&error), InstanceLock::Attempt::HeldElsewhere);
    QCOMPARE(read(path), content); // nothing of it changed

    // Its holder ends as a kill ends it: the file stays, the lock is free.
    holder.kill();
    QVERIFY(holder.waitForFinished(60000));
    QVERIFY(QFile::exists(path));
    QCOMPARE(lock.take(&error), InstanceLock::Attempt::Taken);
    QVERIFY(!lock.takenOver().isEmpty());
}

void TestInstanceLock::releasedLockLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pellora.lock"));
    {
        ProcessLock lock(path);
        QVERIFY(lock.tryLock(0));
        QVERIFY(lock.isLocked());
        QVERIFY(lock.takenOver().isEmpty());
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(!QFile::exists(path));
    // A lock held by a QLockFile of another program is held too.
    QLockFile qt(path);
    QVERIFY(qt.tryLock(0));
    ProcessLock lock(path);
    QVERIFY(!lock.tryLock(0));
    qt.unlock();
    QVERIFY(lock.tryLock(0));
}

void TestInstanceLock::startsAtOnceOnlyOneHasIt_data()
{
    QTest::addColumn<QByteArray>("leftBehind"); // null: no file at all
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("dead pid") << QByteArray::number(deadPid()) + "\npellora\nhost\n";
}

namespace {
// `starts` processes take the lock at `path` at the same moment (released together
// by a pipe), on a folder with or without locks: what each got, 'T' for taken.
QByteArray startAtOnce(const QString &path, int starts, bool noLocks)
{
    // `go` starts them, `hold` keeps them (and their locks) until every one has tried.
    int go[2];
    int hold[2];
    int results[2];
    if (::pipe(go) != 0 || ::pipe(hold) != 0 || ::pipe(results) != 0)
        return {};
    QList<pid_t> children;
    for (int i = 0; i < starts; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            ::close(hold[1]);
            ::close(results[0]);
            g_noLocks = noLocks;
            char c;
            [[maybe_unused]] ssize_t r = ::read(go[0], &c, 1);
            ProcessLock lock(path);
            const char got = lock.take() == InstanceLock::Attempt::Taken ? 'T' : 'h';
            [[maybe_unused]] ssize_t w = ::write(results[1], &got, 1);
            r = ::read(hold[0], &c, 1); // EOF once the parent lets go
            ::_exit(0);
        }
        children << child;
    }
    ::close(go[0]);
    ::close(hold[0]);
    ::close(results[1]);
    [[maybe_unused]] const ssize_t w = ::write(go[1], QByteArray(starts, 'x').constData(), size_t(starts));
    QByteArray answers;
    char c;
    while (answers.size() < starts && ::read(results[0], &c, 1) == 1)
        answers += c;
    ::close(go[1]);
    ::close(hold[1]); // every one ends
    ::close(results[0]);
    for (pid_t child : std::as_const(children))
        ::waitpid(child, nullptr, 0);
    return answers;
}

void leaveBehind(const QString &path, const QByteArray &content)
{
    QFile::remove(path);
    if (content.isNull())
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}
} // namespace

// Eight processes take the lock at the same moment, 25 times over: each time
// exactly one of them has it.
void TestInstanceLock::startsAtOnceOnlyOneHasIt()
{
    QFETCH(QByteArray, leftBehind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pellora.lock"));
    for (int round = 0; round < 25; ++round) {
        leaveBehind(path, leftBehind);
        const QByteArray answers = startAtOnce(path, 8, false);
        QCOMPARE(answers.size(), 8);
        QVERIFY2(answers.count('T') == 1, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(answers))));
    }
}

// A folder without locks, a lock file a crash left behind: four starts at once,
// 200 times over. The takeover removes only the file it found dead, never a fresh
// one another start has just put in place: each time exactly one has it, and no
// file of the takeover is left.
void TestInstanceLock::withoutLocksStartsAtOnceOnlyOneHasIt_data()
{
    QTest::addColumn<QByteArray>("leftBehind");
    QTest::addColumn<int>("rounds");
    QTest::newRow("dead pid") << QByteArray::number(deadPid()) + "\npellora\n" + QSysInfo::machineHostName().toUtf8()
                                     + "\n"
                              << 200;
    // Each start looks at an empty one a while (an earlier version writes it late).
    QTest::newRow("empty file") << QByteArray("") << 25;
}

void TestInstanceLock::withoutLocksStartsAtOnceOnlyOneHasIt()
{
    QFETCH(QByteArray, leftBehind);
    QFETCH(int, rounds);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pellora.lock"));
    int together = 0;
    for (int round = 0; round < rounds; ++round) {
        leaveBehind(path, leftBehind);
        const QByteArray answers = startAtOnce(path, 4, true);
        QCOMPARE(answers.size(), 4);
        together += answers.count('T') > 1 ? 1 : 0;
        QVERIFY2(answers.count('T') == 1, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(answers))));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"pellora.lock"});
    QCOMPARE(together, 0);
}

void TestInstanceLock::notAFileInItsPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pellora.lock"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ProcessLock lock(pipe);
    QString error;
    QCOMPARE(lock.take(&error), InstanceLock::Attempt::Failed); // said, never waited on
    QVERIFY2(error.contains(QStringLiteral("bir boru ya da aygıt")), qPrintable(error));
}

// A data folder where the system keeps no locks: the file is the lock, as with
// QLockFile: made by this start, it is its own; found, it is kept while the
// process it names may live (or lives on another machine), taken over (and said)
// once that process is gone or the file names none.
void TestInstanceLock::withoutLocksTheFileIsTheLock_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("said");
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const auto taken = int(InstanceLock::Attempt::Taken);
    const auto held = int(InstanceLock::Attempt::HeldElsewhere);
    QTest::newRow("none") << false << QByteArray() << taken << QString();
    QTest::newRow("a living process of this machine")
        << true << QByteArray::number(qint64(::getppid())) + "\ntextoria\n" + host + "\n" << held << QString();
    QTest::newRow("a process of another machine sharing the folder")
        << true << QByteArray::number(deadPid()) + "\ntextoria\nbaska-makine\n" << held << QString();
    QTest::newRow("a dead process") << true << QByteArray::number(deadPid()) + "\ntextoria\n" + host + "\n" << taken
                                    << "artık kilidi tutmuyor";
    QTest::newRow("empty") << true << QByteArray() << taken << "dosya boştu";
    // A number no pid can be (cut to the system's width it would name pid 1, init).
    QTest::newRow("a pid past any the system gives")
        << true << QByteArray("4294967297\ntextoria\n") + host + "\n" << taken << "artık kilidi tutmuyor";
    QTest::newRow("garbage") << true << QByteArray("\x01\xff kilit değil\n") << taken << "okunamıyordu";
}

void TestInstanceLock::withoutLocksTheFileIsTheLock()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(int, attempt);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("textoria.lock"));
    if (present) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    g_noLocks = true;
    const auto locksBack = qScopeGuard([] { g_noLocks = false; });
    ProcessLock lock(path);
    QString error;
    QCOMPARE(int(lock.take(&error)), attempt);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (attempt == int(InstanceLock::Attempt::HeldElsewhere)) {
        QCOMPARE(read(path), content); // nothing of it changed
        return;
    }
    QVERIFY2(said.isEmpty() ? lock.takenOver().isEmpty() : lock.takenOver().contains(said),
             qPrintable(lock.takenOver()));
    QVERIFY(read(path).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
    // A second start of another process finds it held.
    const pid_t child = ::fork();
    if (child == 0) {
        ProcessLock other(path);
        ::_exit(other.take() == InstanceLock::Attempt::HeldElsewhere ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    lock.unlock();
    QVERIFY(!QFile::exists(path));
}

namespace {
// A child that has ended and that nobody has waited for yet: a dead process the
// system still lists (state Z), with the start it had.
LiveProcess::Identity zombie(pid_t *child)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    *child = ::fork();
    if (*child == 0) {
        ::close(ready[1]);
        char go;
        [[maybe_unused]] const ssize_t n = ::read(ready[0], &go, 1);
        ::_exit(0);
    }
    ::close(ready[0]);
    const LiveProcess::Identity it = LiveProcess::now(*child);
    ::close(ready[1]); // it ends
    // Until the system says it has ended (a sign, not a time).
    siginfo_t info = {};
    ::waitid(P_PID, id_t(*child), &info, WEXITED | WNOWAIT);
    return it;
}

// The lock file that names `holder` as contents() writes it.
QByteArray lockFileOf(const LiveProcess::Identity &holder)
{
    return QByteArray::number(holder.pid) + "\ntextoria\n" + holder.host.toUtf8() + '\n' + QSysInfo::machineUniqueId()
           + '\n' + holder.boot.toLatin1() + '\n' + holder.start.toLatin1() + '\n' + holder.pidSpace.toLatin1()
           + '\n';
}
} // namespace

// Whether a process a record names lives is one rule, whoever asks: the lock
// where the folder keeps no locks, and Pellora's hold where the kernel cannot
// say (a file kept unlocked). Generated over every dimension of what a record
// names: the process (living, gone, ended but not waited for), its start (as it
// is, another: a pid used again, none: an earlier version's file), its boot,
// its pid namespace and its machine (the same, another, not recorded). Each
// record is decided as it is by the rule, and the same by both readers.
void TestInstanceLock::oneRuleForALivingProcess()
{
    SeededRun run("LIVE_PROCESS_SEED", "LIVE_PROCESS_CASES", 60);
    const LiveProcess::Identity parent = LiveProcess::now(qint64(::getppid()));
    QVERIFY(!parent.isNull() && !parent.start.isEmpty() && !parent.pidSpace.isEmpty());
    pid_t child = 0;
    const LiveProcess::Identity ended = zombie(&child);
    const auto reaped = qScopeGuard([child] { ::waitpid(child, nullptr, 0); });
    QVERIFY(!ended.isNull());
    LiveProcess::Identity gone = parent;
    gone.pid = deadPid();
    const QList<LiveProcess::Identity> processes{parent, gone, ended};
    const QStringList names{QStringLiteral("living"), QStringLiteral("gone"), QStringLiteral("ended")};
    for (int i = 0; i < run.cases; ++i) {
        const int which = run.random.bounded(3);
        LiveProcess::Identity record = processes.at(which);
        // 0: as it is, 1: another, 2: not recorded
        const int start = run.random.bounded(3), boot = run.random.bounded(3), space = run.random.bounded(3),
                  host = run.random.bounded(3);
        if (start == 1)
            record.start = QString::number(record.start.toLongLong() + 1 + run.random.bounded(1000));
        if (boot == 1)
            record.boot = QStringLiteral("00000000-0000-4000-8000-%1").arg(run.random.bounded(100000), 12, 10, QLatin1Char('0'));
        if (space == 1)
            record.pidSpace = QStringLiteral("pid:[%1]").arg(4026531836u + 1 + run.random.bounded(1000));
        if (host == 1)
            record.host = QStringLiteral("baska-makine-%1").arg(run.random.bounded(100));
        for (auto [field, kind] : {std::pair{&record.start, start}, {&record.boot, boot}, {&record.pidSpace, space},
                                   {&record.host, host}}) {
            if (kind == 2)
                field->clear();
        }
        // What the rule says, told here by the dimensions alone.
        bool mayLive = which == 0 && start != 1;
        if (boot == 1 && !record.boot.isEmpty())
            mayLive = false;
        if (space == 1 || host == 1)
            mayLive = host == 1 || boot != 1;
        const QString what = QStringLiteral("case %1: %2, start %3, boot %4, pid namespace %5, machine %6")
                                 .arg(i).arg(names.at(which)).arg(start).arg(boot).arg(space).arg(host);
        QVERIFY2(LiveProcess::mayLive(record) == mayLive, qPrintable(what));
        QVERIFY2(PelloraHold::alive(record) == mayLive, qPrintable(what));

        // The lock: held by it, or taken over.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString lockPath = dir.filePath(QStringLiteral("textoria.lock"));
        leaveBehind(lockPath, lockFileOf(record));
        g_noLocks = true;
        const auto locksBack = qScopeGuard([] { g_noLocks = false; });
        ProcessLock lock(lockPath);
        QCOMPARE(lock.take(), mayLive ? InstanceLock::Attempt::HeldElsewhere : InstanceLock::Attempt::Taken);

        // The hold, kept unlocked (so its reader asks the rule).
        QFile hold(PelloraHold::path(dir.path()));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.write(QJsonDocument(QJsonObject{{QStringLiteral("reason"), QStringLiteral("gönderim günlüğü okunamıyor.")},
                                             {QStringLiteral("pid"), record.pid},
                                             {QStringLiteral("start"), record.start},
                                             {QStringLiteral("boot"), record.boot},
                                             {QStringLiteral("pidSpace"), record.pidSpace},
                                             {QStringLiteral("host"), record.host},
                                             {QStringLiteral("locked"), false}})
                       .toJson(QJsonDocument::Compact));
        hold.close();
        QVERIFY2(PelloraHold::read(dir.path()).isNull() != mayLive, qPrintable(what));
    }
}

// A lock file of another user (a run as root left it, owner-only): held by a
// living process, it is held; held by none, it is taken over and said, not
// refused as if the folder could not be written.
void TestInstanceLock::anotherUsersFile_data()
{
    QTest::addColumn<bool>("holderLives");
    QTest::newRow("its holder lives") << true;
    QTest::newRow("left by a run that ended") << false;
}

void TestInstanceLock::anotherUsersFile()
{
    QFETCH(bool, holderLives);
    if (::geteuid() != 0)
        QSKIP("only the superuser can make a file of another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr uid_t Other = 65534; // the start runs as this user; the file is root's
    QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), Other, Other), 0);
    const QString path = dir.filePath(QStringLiteral("pellora.lock"));
    ProcessLock rootsRun(path);
    QVERIFY(rootsRun.tryLock(0));
    const QByteArray content = read(path);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const auto ask = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            char answer = 'X';
            if (::setgid(Other) == 0 && ::setuid(Other) == 0) {
                ProcessLock lock(path);
                QString error;
                switch (lock.take(&error)) {
                case InstanceLock::Attempt::Taken: {
                    // The file names this start now, and is its own.
                    struct stat info;
                    const bool own = ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == Other;
                    answer = own && lock.takenOver().contains(QStringLiteral("kullanıcıya aitti")) ? 'T' : 't';
                    break;
                }
                case InstanceLock::Attempt::HeldElsewhere:
                    answer = 'H';
                    break;
                case InstanceLock::Attempt::Failed:
                    answer = 'F';
                    break;
                }
            }
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &answer, 1);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        char answer = '?';
        return ::read(pipeFds[0], &answer, 1) == 1 ? answer : '?';
    };
    if (holderLives) {
        QCOMPARE(ask(), 'H');
        QCOMPARE(read(path), content); // still root's, untouched
        return;
    }
    // The run ends without letting go: its file stays behind, root's and closed.
    {
        const QByteArray name = QFile::encodeName(path);
        const QByteArray kept = name + ".kept";
        QCOMPARE(::link(name.constData(), kept.constData()), 0);
        rootsRun.unlock(); // removes the name; the link keeps the file
        QCOMPARE(::rename(kept.constData(), name.constData()), 0);
    }
    QCOMPARE(ask(), 'T'); // and let go again when that start ended
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
