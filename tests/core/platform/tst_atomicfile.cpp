#include "core/platform/atomicfile.h"
#include "core/platform/filereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "support/filelimit.h"

// The one writer of whole files: what it puts in place is complete, and a write
// or copy that fails on the way (here a process file-size limit, which fails a
// write as a full disk does) leaves the old file whole, says why in our words and
// leaves no temporary file in the folder.
class TestAtomicFile : public QObject
{
    Q_OBJECT
private slots:
    void failingStepKeepsOldFile_data();
    void failingStepKeepsOldFile();
    void replacesWholeAndOwnerOnly();
    void replaceAndRemove();
    void appendsToTheEndOnly();

private:
    static QByteArray pattern(int size, int seed);
    static QByteArray read(const QString &path);
    static void writePlain(const QString &path, const QByteArray &bytes);
};

QByteArray TestAtomicFile::pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);
    return bytes;
}

QByteArray TestAtomicFile::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestAtomicFile::writePlain(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

void TestAtomicFile::failingStepKeepsOldFile_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("bytes written") << false;
    QTest::newRow("file copied") << true;
}

void TestAtomicFile::failingStepKeepsOldFile()
{
    QFETCH(bool, copy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pellora-held-package-ids.json"));
    const QByteArray old = pattern(40 * 1024, 1);
    writePlain(target, old);
    const QByteArray fresh = pattern(3 << 20, 2);
    const QString source = dir.filePath(QStringLiteral("kaynak.mdb"));
    writePlain(source, fresh);

    QString error;
    bool done = true;
    withFileLimit(64 * 1024, [&] {
        done = copy ? AtomicFile::copy(source, target, &error) : AtomicFile::write(target, fresh, &error);
    });
    QVERIFY(!done);
    QCOMPARE(error, FileReason::of(EFBIG));
    QCOMPARE(read(target), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file stays

    // Without the limit the same step puts the new content in place whole.
    QVERIFY2(copy ? AtomicFile::copy(source, target, &error) : AtomicFile::write(target, fresh, &error),
             qPrintable(error));
    QCOMPARE(read(target), fresh);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestAtomicFile::replacesWholeAndOwnerOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pellora-inbound.spool"));
    writePlain(target, "eski");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QString error;
    QVERIFY2(AtomicFile::write(target, "yeni içerik", &error), qPrintable(error));
    QCOMPARE(read(target), QByteArray("yeni içerik"));
    QCOMPARE(QFile(target).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // An empty content is a whole file too.
    QVERIFY2(AtomicFile::write(target, QByteArray(), &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFileInfo(target).size(), 0);
    // A folder that is not there: refused with the reason, nothing made.
    QVERIFY(!AtomicFile::write(dir.filePath(QStringLiteral("yok/dosya")), "x", &error));
    QCOMPARE(error, FileReason::of(ENOENT));
}

void TestAtomicFile::replaceAndRemove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString live = dir.filePath(QStringLiteral("data.mdb"));
    const QString staged = dir.filePath(QStringLiteral(".data.mdb.part"));
    writePlain(live, "eski");
    writePlain(staged, "yedekten");
    QString error;
    QVERIFY2(AtomicFile::replace(staged, live, &error), qPrintable(error));
    QCOMPARE(read(live), QByteArray("yedekten"));
    QVERIFY(!QFileInfo::exists(staged));
    // A file that is gone cannot be put in place; the target stays.
    QVERIFY(!AtomicFile::replace(staged, live, &error));
    QCOMPARE(read(live), QByteArray("yedekten"));

    QVERIFY2(AtomicFile::remove(live, &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(live));
    QVERIFY2(AtomicFile::remove(live, &error), qPrintable(error)); // nothing there: nothing to do
}

// A journal's line added: a missing file is made owner-only, an existing one
// gains the bytes at its end; a pipe in its place is refused without waiting
// and a folder with the reason.
void TestAtomicFile::appendsToTheEndOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pellora-sent-journal.jsonl"));
    QString error;
    QVERIFY2(AtomicFile::append(target, "bir\n", &error), qPrintable(error));
    QCOMPARE(QFile(target).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY2(AtomicFile::append(target, "iki\n", &error), qPrintable(error));
    QCOMPARE(read(target), QByteArray("bir\niki\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString pipe = dir.filePath(QStringLiteral("boru"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(!AtomicFile::append(pipe, "x\n", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("klasor")));
    QVERIFY(!AtomicFile::append(dir.filePath(QStringLiteral("klasor")), "x\n", &error));
    QCOMPARE(error, FileReason::of(EISDIR));
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
