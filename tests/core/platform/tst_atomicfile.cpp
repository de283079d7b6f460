#include "core/platform/atomicfile.h"
#include "core/platform/filereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "support/filelimit.h"
#include "support/fulldisk.h"
#include "support/linkshapes.h"
#include "support/seededrun.h"

#include <sys/stat.h>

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
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void replacesWhole();
    void permissionsKept_data();
    void permissionsKept();
    void writesThroughLink_data();
    void writesThroughLink();
    void replaceAndRemove();
    void appendsToTheEndOnly();
    void everyWayFollowsLink_data();
    void everyWayFollowsLink();
    void linkLoopRefused();
    void relativeLinkThroughLinkedFolder();
    void watchedCopyStops_data();
    void watchedCopyStops();
    void linkShapesEveryWay();
    void asideWhereTheTargetCannotMove();
    void specialTargetThroughLinkLeft_data();
    void specialTargetThroughLinkLeft();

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

// A real full disk (ENOSPC, as a full data disk refuses), for each way in: the old
// file stays byte for byte, the reason is the disk's, no part of the new one stays.
void TestAtomicFile::fullDiskKeepsOldFile_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("bytes written") << "write";
    QTest::newRow("bytes written owner-only") << "owner-only";
    QTest::newRow("file copied") << "copy";
    QTest::newRow("finished file put in place") << "replace";
}

void TestAtomicFile::fullDiskKeepsOldFile()
{
    QFETCH(QString, way);
    FullDisk disk;
    QVERIFY(disk.isValid());
    const QString target = disk.filePath(QStringLiteral("secrets.json"));
    const QByteArray old = pattern(700, 3);
    writePlain(target, old);
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("kaynak"));
    const QByteArray fresh = pattern(20000, 4);
    writePlain(source, fresh);
    const QString staged = disk.filePath(QStringLiteral(".secrets.json.part"));
    if (way == u"replace")
        writePlain(staged, fresh);
    QVERIFY(disk.fill());

    QString error;
    bool done = true;
    if (way == u"write")
        done = AtomicFile::write(target, fresh, &error);
    else if (way == u"owner-only")
        done = AtomicFile::write(target, fresh, &error, AtomicFile::Access::OwnerOnly);
    else if (way == u"copy")
        done = AtomicFile::copy(source, target, &error);
    if (way == u"replace") {
        // A finished file needs no more space: it goes in place, whole.
        QVERIFY2(AtomicFile::replace(staged, target, &error), qPrintable(error));
        QCOMPARE(read(target), fresh);
        return;
    }
    QVERIFY(!done);
    QCOMPARE(error, FileReason::of(ENOSPC));
    QCOMPARE(read(target), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".filler"), QStringLiteral("secrets.json")}));

    disk.free();
    QVERIFY2(way == u"copy" ? AtomicFile::copy(source, target, &error) : AtomicFile::write(target, fresh, &error),
             qPrintable(error));
    QCOMPARE(read(target), fresh);
}

void TestAtomicFile::replacesWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pellora-inbound.spool"));
    writePlain(target, "eski");
    QString error;
    QVERIFY2(AtomicFile::write(target, "yeni içerik", &error), qPrintable(error));
    QCOMPARE(read(target), QByteArray("yeni içerik"));
    // An empty content is a whole file too.
    QVERIFY2(AtomicFile::write(target, QByteArray(), &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFileInfo(target).size(), 0);
    // A folder that is not there: refused with the reason, nothing made.
    QVERIFY(!AtomicFile::write(dir.filePath(QStringLiteral("yok/dosya")), "x", &error));
    QCOMPARE(error, FileReason::of(ENOENT));
}

// A replaced file keeps who may read it; a new one is its owner's only, whatever
// the umask; a secret is its owner's only, whatever it was.
void TestAtomicFile::permissionsKept_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("oldMode"); // -1: no file before
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    for (const char *way : {"write", "copy", "replace"}) {
        const QString w = QString::fromLatin1(way);
        QTest::addRow("%s: 0644 stays 0644", way) << w << 0644 << 077 << 0644;
        QTest::addRow("%s: 0640 stays 0640", way) << w << 0640 << 022 << 0640;
        QTest::addRow("%s: 0600 stays 0600", way) << w << 0600 << 022 << 0600;
        QTest::addRow("%s: new under umask 077", way) << w << -1 << 077 << 0600;
        QTest::addRow("%s: new under umask 022", way) << w << -1 << 022 << 0600;
    }
    QTest::newRow("owner-only: 0644 becomes 0600") << QStringLiteral("owner-only") << 0644 << 022 << 0600;
    QTest::newRow("owner-only: new under umask 022") << QStringLiteral("owner-only") << -1 << 022 << 0600;
}

void TestAtomicFile::permissionsKept()
{
    QFETCH(QString, way);
    QFETCH(int, oldMode);
    QFETCH(int, umask);
    QFETCH(int, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("rapor.xlsx"));
    const QString source = dir.filePath(QStringLiteral(".rapor.xlsx.part"));
    writePlain(source, "yeni");
    if (oldMode >= 0) {
        writePlain(target, "eski");
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
    }
    const mode_t before = ::umask(mode_t(umask));
    QString error;
    bool done = false;
    if (way == u"write")
        done = AtomicFile::write(target, "yeni", &error);
    else if (way == u"owner-only")
        done = AtomicFile::write(target, "yeni", &error, AtomicFile::Access::OwnerOnly);
    else if (way == u"copy")
        done = AtomicFile::copy(source, target, &error);
    else
        done = AtomicFile::replace(source, target, &error);
    ::umask(before);
    QVERIFY2(done, qPrintable(error));
    QCOMPARE(read(target), QByteArray("yeni"));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(mode, 8));
}

// A file kept as a link to one elsewhere (an autostart entry among a user's
// dotfiles): the link stays, the file it names gets the content and keeps who
// may read it, and nothing is left in either folder.
void TestAtomicFile::writesThroughLink_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("relative");
    for (const char *way : {"write", "copy"}) {
        QTest::addRow("%s, link to a path of its own folder", way) << QString::fromLatin1(way) << true;
        QTest::addRow("%s, link to a full path", way) << QString::fromLatin1(way) << false;
    }
}

void TestAtomicFile::writesThroughLink()
{
    QFETCH(QString, way);
    QFETCH(bool, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dotfiles")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("autostart")));
    const QString real = dir.filePath(QStringLiteral("dotfiles/pellora.desktop"));
    const QString link = dir.filePath(QStringLiteral("autostart/pellora.desktop"));
    const QString source = dir.filePath(QStringLiteral("kaynak"));
    writePlain(real, "eski");
    writePlain(source, "yeni");
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0644), 0);
    const QByteArray to = relative ? QByteArray("../dotfiles/pellora.desktop") : QFile::encodeName(real);
    QCOMPARE(::symlink(to.constData(), QFile::encodeName(link).constData()), 0);

    QString error;
    const bool done = way == u"write" ? AtomicFile::write(link, "yeni", &error) : AtomicFile::copy(source, link, &error);
    QVERIFY2(done, qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(read(real), QByteArray("yeni"));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &info), 0);
    QCOMPARE(QString::number(info.st_mode & 07777, 8), QStringLiteral("644"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("pellora.desktop")});
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("pellora.desktop")});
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

// One rule for a link, whatever way a file is written: the file the link
// leads to (on another disk: a share) gets the bytes, made beside it, its mode
// kept; the link stays a link; on a full disk there the old bytes stay.
void TestAtomicFile::everyWayFollowsLink_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("chain"); // a link to a link
    for (const char *way : {"write", "copy", "append", "replace"}) {
        QTest::addRow("%s", way) << QString::fromLatin1(way) << false;
        QTest::addRow("%s, a chain of links", way) << QString::fromLatin1(way) << true;
    }
}

void TestAtomicFile::everyWayFollowsLink()
{
    QFETCH(QString, way);
    QFETCH(bool, chain);
    FullDisk share;
    QVERIFY(share.isValid());
    QTemporaryDir desktop;
    QVERIFY(desktop.isValid());
    const QString target = share.filePath(QStringLiteral("rapor.xlsx"));
    const QByteArray old = pattern(600, 1);
    writePlain(target, old);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = desktop.filePath(QStringLiteral("rapor.xlsx"));
    const QString middle = desktop.filePath(QStringLiteral("ara.xlsx"));
    QVERIFY(QFile::link(target, chain ? middle : link));
    if (chain)
        QVERIFY(QFile::link(middle, link));
    const QString source = desktop.filePath(QStringLiteral("kaynak"));
    const QByteArray fresh = pattern(20000, 2);
    writePlain(source, fresh);

    const auto writeOnce = [&](QString *error) {
        if (way == u"write")
            return AtomicFile::write(link, fresh, error);
        if (way == u"copy")
            return AtomicFile::copy(source, link, error);
        if (way == u"append")
            return AtomicFile::append(link, fresh, error);
        // A finished file, made where the link leads, put in place through it.
        const QString staged = QFileInfo(AtomicFile::targetOf(link)).absolutePath() + QStringLiteral("/.rapor.part");
        writePlain(staged, fresh);
        return AtomicFile::replace(staged, link, error);
    };
    const QStringList desktopBefore = QDir(desktop.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString error;
    QVERIFY2(writeOnce(&error), qPrintable(error));
    QCOMPARE(read(target), way == u"append" ? old + fresh : fresh);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), chain ? middle : target);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(QString::number(info.st_mode & 07777, 8), QStringLiteral("640"));
    QCOMPARE(QDir(desktop.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), desktopBefore);
    QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rapor.xlsx")});
    if (way == u"append" || way == u"replace")
        return; // an append is not whole or nothing; a finished file needs no space

    // The share full: what it held stays, nothing of the new file is left.
    writePlain(target, old);
    QVERIFY(share.fill());
    QVERIFY(!writeOnce(&error));
    QCOMPARE(error, FileReason::of(ENOSPC));
    QCOMPARE(read(target), old);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(share.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".filler"), QStringLiteral("rapor.xlsx")}));
}

// Links that lead round in a loop name no file: refused with the reason, and
// nothing is made in their place.
void TestAtomicFile::linkLoopRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    QVERIFY(QFile::link(b, a));
    QVERIFY(QFile::link(a, b));
    QString error;
    QVERIFY(!AtomicFile::write(a, "x", &error));
    QCOMPARE(error, FileReason::of(ELOOP));
    QVERIFY(!AtomicFile::append(a, "x", &error));
    QCOMPARE(error, FileReason::of(ELOOP));
    QVERIFY(QFileInfo(a).isSymLink());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// A link "../Paylasim/rapor.txt" in a folder reached through a linked
// folder: ".." is taken from where the link really is, as a read through it
// takes it; a same-named file beside the linked folder is never written.
void TestAtomicFile::relativeLinkThroughLinkedFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    for (const char *folder : {"home", "real/Desktop", "real/Paylasim", "home/Paylasim"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    const QString shared = dir.filePath(QStringLiteral("real/Paylasim/rapor.txt"));
    const QString decoy = dir.filePath(QStringLiteral("home/Paylasim/rapor.txt"));
    writePlain(shared, "paylaşılan");
    writePlain(decoy, "başka");
    QCOMPARE(::symlink("../real/Desktop", QFile::encodeName(dir.filePath(QStringLiteral("home/Desktop"))).constData()), 0);
    QCOMPARE(::symlink("../Paylasim/rapor.txt",
                       QFile::encodeName(dir.filePath(QStringLiteral("real/Desktop/rapor.txt"))).constData()),
             0);
    const QString link = dir.filePath(QStringLiteral("home/Desktop/rapor.txt"));
    QCOMPARE(read(link), QByteArray("paylaşılan")); // what the system reads through it

    QString error;
    for (const char *way : {"write", "append"}) {
        const bool done = qstrcmp(way, "write") == 0 ? AtomicFile::write(link, "yeni", &error)
                                                     : AtomicFile::append(link, "+", &error);
        QVERIFY2(done, qPrintable(QString::fromLatin1(way) + QStringLiteral(": ") + error));
    }
    QCOMPARE(read(shared), QByteArray("yeni+"));
    QCOMPARE(read(decoy), QByteArray("başka"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("real/Desktop/rapor.txt"))).isSymLink());
}

// A copy watched block by block: told to stop after any block (the last one
// too) it leaves the old target byte for byte and no temporary file; let go on,
// it tells every block's progress, rising to the whole size, and puts the
// whole file in place.
void TestAtomicFile::watchedCopyStops_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stopAfter"); // blocks; -1: never
    const int block = 1 << 20;
    QTest::newRow("stop after the first block") << 5 * block + 17 << 1;
    QTest::newRow("stop in the middle") << 5 * block + 17 << 3;
    QTest::newRow("stop after the last block") << 5 * block + 17 << 6;
    QTest::newRow("stop a one-block file") << 1000 << 1;
    QTest::newRow("whole, blocks even") << 4 * block << -1;
    QTest::newRow("whole, a part block at the end") << 3 * block + 1 << -1;
    QTest::newRow("whole, empty") << 0 << -1;
}

void TestAtomicFile::watchedCopyStops()
{
    QFETCH(int, size);
    QFETCH(int, stopAfter);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("data.mdb.bak"));
    const QByteArray old = pattern(70000, 3);
    writePlain(target, old);
    const QString source = dir.filePath(QStringLiteral("data.mdb"));
    const QByteArray fresh = pattern(size, 4);
    writePlain(source, fresh);

    QList<qint64> told;
    QString error = QStringLiteral("unchanged");
    const bool done = AtomicFile::copy(source, target, &error, [&](qint64 copied) {
        told << copied;
        return told.size() != stopAfter;
    });
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file stays
    if (stopAfter > 0) {
        QVERIFY(!done);
        QCOMPARE(told.size(), stopAfter);
        QCOMPARE(read(target), old);
        return;
    }
    QVERIFY2(done, qPrintable(error));
    QCOMPARE(read(target), fresh);
    QCOMPARE(told.size(), (size + (1 << 20) - 1) >> 20);
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY(told.at(i) > told.at(i - 1));
    QCOMPARE(told.isEmpty() ? 0 : told.constLast(), qint64(size));
}

// One rule for a link, whatever is done to the file: written, removed or moved
// aside, what changes is what the link finally leads to, in that file's folder;
// the links stay links; nothing removed stays where a link led; links in a loop
// are refused with the reason and nothing changes. Drawn over the link's shape,
// the way, each link written relative or whole, where the file is (beside,
// another folder, one reached through a linked folder), what stands there (a
// file or nothing; a folder for the move aside) and the names.
void TestAtomicFile::linkShapesEveryWay()
{
    using namespace LinkShapes;
    SeededRun run("ATOMICFILE_LINK_SEED", "ATOMICFILE_LINK_CASES", 300);
    enum Way { Write, Remove, Aside };
    static const char *wayNames[] = {"write", "remove", "move aside"};
    static const QStringList names{QStringLiteral("secrets.json"), QStringLiteral("pellora-inbound.spool"),
                                   QStringLiteral("Müşteri listesi İĞŞÇÖÜ.json"), QStringLiteral("a b"),
                                   QStringLiteral("held-package-ids.json")};
    for (int c = 0; c < run.cases; ++c) {
        const auto shape = Shape(run.random.bounded(ShapeCount));
        const auto way = Way(run.random.bounded(3));
        const QString name = names.at(run.random.bounded(int(names.size())));
        const int where = run.random.bounded(3);
        const bool folderThere = way == Aside && run.random.bounded(4) == 0;
        const bool existing = shape != Dangling && shape != Loop && (way != Write || run.random.bounded(2));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("veri")));
        const Place place = make(dir.filePath(QStringLiteral("veri")), dir.path(), name, shape, where, run.random);
        const QString label = QStringLiteral("case %1: %2, %3%4%5")
                                  .arg(c)
                                  .arg(QLatin1String(wayNames[way]), name, place.label,
                                       folderThere ? QStringLiteral(", a folder there") : QString());
        QVERIFY2(place.made, qPrintable(label));
        const QByteArray old = "eski içerik " + QByteArray::number(run.random.generate());
        const QByteArray fresh = "yeni içerik " + QByteArray::number(run.random.generate());
        if (existing && folderThere) {
            QVERIFY(QDir().mkpath(place.holder));
            writePlain(place.holder + QStringLiteral("/icinde"), old);
        } else if (existing) {
            writePlain(place.holder, old);
        }
        const QStringList roots{dir.path()};
        const QStringList before = listing(roots);
        QCOMPARE(AtomicFile::targetOf(place.path), shape == Loop ? QString() : place.holder);

        QString error;
        bool done = false;
        QString aside;
        if (way == Write) {
            done = AtomicFile::write(place.path, fresh, &error);
        } else if (way == Remove) {
            done = AtomicFile::remove(place.path, &error);
        } else {
            aside = AtomicFile::moveAside(place.path, QStringLiteral("20260302-090000"), &error);
            done = !aside.isEmpty();
        }

        if (shape == Loop) {
            QVERIFY2(!done, qPrintable(label));
            QVERIFY2(error == FileReason::of(ELOOP), qPrintable(label + QStringLiteral(": ") + error));
            QVERIFY2(listing(roots) == before, qPrintable(label));
            continue;
        }
        // The links are as they were, whatever was done through them.
        const QStringList after = listing(roots);
        for (const QString &link : links(before))
            QVERIFY2(after.contains(link), qPrintable(label + QStringLiteral(": ") + link + QStringLiteral(" gone")));
        if (way == Aside && !existing) {
            // Nothing there to move: said, nothing changed.
            QVERIFY2(!done && error == FileReason::of(ENOENT), qPrintable(label + QStringLiteral(": ") + error));
            QVERIFY2(after == before, qPrintable(label));
            continue;
        }
        QVERIFY2(done, qPrintable(label + QStringLiteral(": ") + error));
        const QStringList withOld = holding(roots, old);
        if (way == Write) {
            QVERIFY2(read(place.holder) == fresh, qPrintable(label));
            QVERIFY2(withOld.isEmpty(), qPrintable(label + QStringLiteral(": ") + withOld.join(u',')));
            QVERIFY2(holding(roots, fresh) == QStringList{place.holder}, qPrintable(label));
        } else if (way == Remove) {
            QVERIFY2(!QFileInfo::exists(place.holder) && withOld.isEmpty(),
                     qPrintable(label + QStringLiteral(": ") + withOld.join(u',')));
        } else {
            // Beside what the link leads to, under the dated name; nothing at the old name.
            QCOMPARE(aside, place.holder + QStringLiteral(".okunamayan-20260302-090000"));
            QVERIFY2(!QFileInfo::exists(place.holder), qPrintable(label));
            QVERIFY2(withOld == QStringList{folderThere ? aside + QStringLiteral("/icinde") : aside},
                     qPrintable(label + QStringLiteral(": ") + withOld.join(u',')));
            // The link's next write makes a new file where it leads.
            QVERIFY2(AtomicFile::write(place.path, fresh, &error), qPrintable(label + QStringLiteral(": ") + error));
            QVERIFY2(read(place.holder) == fresh, qPrintable(label));
        }
        const QStringList left = temporaries(listing(roots));
        QVERIFY2(left.isEmpty(), qPrintable(label + QStringLiteral(": ") + left.join(u',')));
    }
}

// A link to what cannot be moved where it is (here a file of the system): the
// link itself goes aside, still naming it, and the name is free.
void TestAtomicFile::asideWhereTheTargetCannotMove()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pellora-held-package-ids.json"));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    QString error;
    const QString aside = AtomicFile::moveAside(path, QStringLiteral("20260302-090000"), &error);
    QCOMPARE(aside, path + QStringLiteral(".okunamayan-20260302-090000"));
    QVERIFY(QFileInfo(aside).isSymLink());
    QCOMPARE(QFileInfo(aside).symLinkTarget(), QStringLiteral("/proc/self/mem"));
    QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
    // A link to nothing has nothing to move: said, and left.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("yok")), path));
    QVERIFY(AtomicFile::moveAside(path, QStringLiteral("20260302-090000"), &error).isEmpty());
    QCOMPARE(error, FileReason::of(ENOENT));
    QVERIFY(QFileInfo(path).isSymLink());
}

// A kept file linked to a pipe (standing here for /dev/null or another
// program's pipe, which a removal as root would take from the whole system):
// removing leaves the pipe and the link; moving aside moves the link, never
// the pipe, and the pipe is never opened.
void TestAtomicFile::specialTargetThroughLinkLeft_data()
{
    QTest::addColumn<bool>("aside");
    QTest::addColumn<bool>("chain");
    QTest::newRow("remove, link") << false << false;
    QTest::newRow("remove, link to a link") << false << true;
    QTest::newRow("move aside, link") << true << false;
    QTest::newRow("move aside, link to a link") << true << true;
}

void TestAtomicFile::specialTargetThroughLinkLeft()
{
    QFETCH(bool, aside);
    QFETCH(bool, chain);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sistem")));
    const QString pipe = dir.filePath(QStringLiteral("sistem/null"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString path = dir.filePath(QStringLiteral("secrets.json"));
    const QString middle = dir.filePath(QStringLiteral("ara"));
    QVERIFY(QFile::link(pipe, chain ? middle : path));
    if (chain)
        QVERIFY(QFile::link(middle, path));
    QString error;
    if (aside) {
        const QString moved = AtomicFile::moveAside(path, QStringLiteral("20260302-090000"), &error);
        QCOMPARE(moved, path + QStringLiteral(".okunamayan-20260302-090000"));
        QVERIFY(QFileInfo(moved).isSymLink());
        QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
    } else {
        QVERIFY2(AtomicFile::remove(path, &error), qPrintable(error));
        QVERIFY(QFileInfo(path).isSymLink());
    }
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QVERIFY(!QFileInfo::exists(pipe + QStringLiteral(".okunamayan-20260302-090000")));
    if (chain)
        QVERIFY(QFileInfo(middle).isSymLink());
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
