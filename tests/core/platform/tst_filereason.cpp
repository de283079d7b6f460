#include "core/platform/filereason.h"
#include "core/platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Files that cannot be written say why in our words: a copy and a lock file made
// where the file system takes no more than a few bytes (a process file-size
// limit, as a full disk takes none).
class TestFileReason : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void copyTellsWhy();
    void lockTellsWhy();

private:
    // Runs `step` with files of this process bounded to `bytes`.
    template<typename Step> void withFileLimit(rlim_t bytes, Step step);
};

template<typename Step> void TestFileReason::withFileLimit(rlim_t bytes, Step step)
{
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit bounded = before;
    bounded.rlim_cur = bytes;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &bounded), 0);
    step();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
}

void TestFileReason::initTestCase()
{
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestFileReason::copyTellsWhy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("data.mdb"));
    QFile source(from);
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(3 << 20, 'd'));
    source.close();
    const QString to = dir.filePath(QStringLiteral("copy.part"));
    QString error;
    bool copied = true;
    withFileLimit(64 * 1024, [&] { copied = FileReason::copyFile(from, to, &error); });
    QVERIFY(!copied);
    QCOMPARE(error, FileReason::of(EFBIG));
    QVERIFY2(error.startsWith(QStringLiteral("Dosya, sistemin izin verdiği boyu aşıyor.")), qPrintable(error));
    QVERIFY(!QFile::exists(to)); // no half copy stays
    // Without the limit the same copy is whole.
    QVERIFY2(FileReason::copyFile(from, to, &error), qPrintable(error));
    QCOMPARE(QFileInfo(to).size(), qint64(3 << 20));
    QCOMPARE(QFile(to).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestFileReason::lockTellsWhy()
{
    // The lock file can be made but not written: the reason, not "Dosya oluşturulamadı.".
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLockFile lock(dir.filePath(QStringLiteral("pellora.lock")));
    QString error;
    InstanceLock::Attempt attempt = InstanceLock::Attempt::Taken;
    withFileLimit(0, [&] { attempt = InstanceLock::take(lock, &error); });
    QCOMPARE(attempt, InstanceLock::Attempt::Failed);
    QVERIFY2(error.endsWith(FileReason::of(EFBIG)), qPrintable(error));
    QVERIFY(!QFile::exists(lock.fileName()));
    QCOMPARE(InstanceLock::take(lock, &error), InstanceLock::Attempt::Taken);
}

QTEST_GUILESS_MAIN(TestFileReason)
#include "tst_filereason.moc"
