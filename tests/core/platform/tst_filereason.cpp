#include "core/platform/filereason.h"
#include "core/platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/filelimit.h"

#include <csignal>
#include <sys/resource.h>

// Files that cannot be written say why in our words: a lock file made
// where the file system takes no more than a few bytes (a process file-size
// limit, as a full disk takes none).
class TestFileReason : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lockTellsWhy();

private:
};

void TestFileReason::initTestCase()
{
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestFileReason::lockTellsWhy()
{
    // The lock file can be made but not written: the reason, not "Dosya oluşturulamadı.".
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProcessLock lock(dir.filePath(QStringLiteral("pellora.lock")));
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
