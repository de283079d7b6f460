// Only regular files are opened among the paths a user chooses: each other kind
// is refused at once, by its own words and naming the path, and nothing waits.
#include "core/platform/chosenfile.h"
#include "core/platform/atomicfile.h"
#include "core/platform/filereason.h"
#include "core/sheets/spreadsheetreader.h"

#include "support/fifoguard.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

using ChosenFile::Kind;

class TestChosenFile : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void copyRefusesWhatItCannotOpen();
    void noPermissionIsNoMissingFile();
    void keptFileReadWholeOrSaid_data();
    void keptFileReadWholeOrSaid();

private:
    QTemporaryDir m_dir;
};

Q_DECLARE_METATYPE(ChosenFile::Kind)
Q_DECLARE_METATYPE(ChosenFile::Kept::Outcome)

void TestChosenFile::kinds_data()
{
    QTest::addColumn<QString>("make"); // what is made at the path
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("words"); // part of the refusal
    QTest::newRow("regular") << "file" << Kind::Regular << "";
    QTest::newRow("empty-regular") << "empty" << Kind::Regular << "";
    QTest::newRow("link-to-regular") << "link-file" << Kind::Regular << "";
    QTest::newRow("missing") << "nothing" << Kind::Missing << "bulunamadı";
    QTest::newRow("folder") << "folder" << Kind::Folder << "bir klasör";
    QTest::newRow("pipe") << "fifo" << Kind::Pipe << "adlandırılmış bir boru";
    QTest::newRow("link-to-pipe") << "link-fifo" << Kind::Pipe << "adlandırılmış bir boru";
    QTest::newRow("device") << "device" << Kind::Device << "bir aygıt";
    QTest::newRow("socket") << "socket" << Kind::Socket << "bir soket";
}

void TestChosenFile::kinds()
{
    QFETCH(QString, make);
    QFETCH(Kind, kind);
    QFETCH(QString, words);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QString path = m_dir.filePath(tag + QStringLiteral("-seçilen.jpg"));
    std::unique_ptr<FifoGuard> pipe;
    int sock = -1;
    const auto closeSocket = qScopeGuard([&sock] {
        if (sock >= 0)
            ::close(sock);
    });
    if (make == u"file" || make == u"link-file") {
        const QString target = make == u"file" ? path : m_dir.filePath(tag + QStringLiteral("-target"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("içerik\n");
        f.close();
        if (make == u"link-file")
            QVERIFY(QFile::link(target, path));
    } else if (make == u"empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (make == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (make == u"fifo" || make == u"link-fifo") {
        const QString fifo = make == u"fifo" ? path : m_dir.filePath(tag + QStringLiteral("-pipe"));
        pipe = std::make_unique<FifoGuard>(fifo);
        QVERIFY(pipe->made());
        if (make == u"link-fifo")
            QVERIFY(QFile::link(fifo, path));
    } else if (make == u"device") {
        path = QStringLiteral("/dev/null");
    } else if (make == u"socket") {
        sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), name.size());
        QVERIFY(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    }

    QCOMPARE(ChosenFile::kindOf(path), kind);
    const QString refusal = ChosenFile::refusal(path);
    QCOMPARE(ChosenFile::refusalOfExisting(path), kind == Kind::Missing ? QString() : refusal);
    QFile file;
    QString why;
    const bool opened = ChosenFile::open(file, path, &why);
    if (pipe)
        QVERIFY2(!pipe->fired(), "the open waited on the pipe");
    if (kind == Kind::Regular) {
        QVERIFY(refusal.isEmpty());
        QVERIFY2(opened, qPrintable(why));
        QCOMPARE(file.readAll(), make == u"empty" ? QByteArray() : QByteArray("içerik\n"));
        return;
    }
    QVERIFY(!opened);
    QVERIFY(!file.isOpen());
    QCOMPARE(why, refusal);
    QVERIFY2(refusal.contains(words), qPrintable(refusal));
    QVERIFY2(refusal.contains(u'"' + path + u'"'), qPrintable(refusal));
}

// A copy of a pipe would wait for a writer, and one of a folder makes nothing:
// both are refused and leave no target behind; a regular file is copied whole.
void TestChosenFile::copyRefusesWhatItCannotOpen()
{
    const QString source = m_dir.filePath(QStringLiteral("kaynak.jpg"));
    QByteArray content(300 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const QString target = m_dir.filePath(QStringLiteral("kopya.jpg"));
    QString why;
    QVERIFY2(AtomicFile::copy(source, target, &why), qPrintable(why));
    QFile copied(target);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), content);

    FifoGuard pipe(m_dir.filePath(QStringLiteral("boru.jpg")));
    QVERIFY(pipe.made());
    const QString fromPipe = m_dir.filePath(QStringLiteral("borudan.jpg"));
    QVERIFY(!AtomicFile::copy(m_dir.filePath(QStringLiteral("boru.jpg")), fromPipe, &why));
    QVERIFY(!pipe.fired());
    QVERIFY(why.contains(QStringLiteral("adlandırılmış bir boru")));
    QVERIFY(!QFile::exists(fromPipe));
    QVERIFY(!AtomicFile::copy(m_dir.path(), fromPipe, &why));
    QVERIFY(why.contains(QStringLiteral("bir klasör")));
    QVERIFY(!QFile::exists(fromPipe));
}

// A file kept beside the data file is read whole, or says why not: what is no
// file of ours (a folder, a pipe, a device, one over the cap) apart from a file
// that could not be read now, whose content is unknown and must not be taken as
// empty. Root reads a file of mode 000, so the read error every run sees is a
// regular file whose read fails: /proc/self/mem at its start gives EIO.
void TestChosenFile::keptFileReadWholeOrSaid_data()
{
    using Outcome = ChosenFile::Kept::Outcome;
    QTest::addColumn<QString>("make");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("bytes"); // what comes back
    QTest::addColumn<QString>("words");    // part of why; empty: why is empty
    const QByteArray cap(16, 'x');         // the cap of every row: 16 bytes
    QTest::newRow("regular") << "file" << QByteArray("{\"a\":1}\n") << Outcome::Read << QByteArray("{\"a\":1}\n")
                             << "";
    QTest::newRow("empty") << "file" << QByteArray() << Outcome::Read << QByteArray() << "";
    QTest::newRow("at-the-cap") << "file" << cap << Outcome::Read << cap << "";
    QTest::newRow("over-the-cap") << "file" << cap + "yz" << Outcome::TooLarge << cap << "beklenenden büyük";
    // The atomic writer writes through a link: the data folder, or the file, may be one.
    QTest::newRow("symlinked-file") << "link-file" << cap << Outcome::Read << cap << "";
    QTest::newRow("in-a-linked-folder") << "link-folder" << cap << Outcome::Read << cap << "";
    QTest::newRow("missing") << "nothing" << QByteArray() << Outcome::Missing << QByteArray() << "";
    QTest::newRow("folder") << "folder" << QByteArray() << Outcome::NotAFile << QByteArray() << "bir klasör";
    QTest::newRow("pipe") << "fifo" << QByteArray() << Outcome::NotAFile << QByteArray() << "adlandırılmış bir boru";
    QTest::newRow("endless-device") << "zero" << QByteArray() << Outcome::NotAFile << QByteArray() << "bir aygıt";
    QTest::newRow("read-error") << "link-mem" << QByteArray() << Outcome::Unreadable << QByteArray()
                                << "disk hatası";
    if (::geteuid() != 0)
        QTest::newRow("mode-000") << "mode-000" << QByteArray("{}") << Outcome::Unreadable << QByteArray()
                                  << "okuma izniniz yok";
}

void TestChosenFile::keptFileReadWholeOrSaid()
{
    QFETCH(QString, make);
    QFETCH(QByteArray, content);
    QFETCH(ChosenFile::Kept::Outcome, outcome);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, words);
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-pellora-günlüğü.jsonl"));
    std::unique_ptr<FifoGuard> pipe;
    if (make == u"file" || make == u"mode-000") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();
        if (make == u"mode-000")
            QVERIFY(f.setPermissions(QFileDevice::Permissions()));
    } else if (make == u"link-file" || make == u"link-folder") {
        // The real file in a folder of a Turkish name, reached through a link.
        const QString real =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-Müşteri Ağı"));
        QVERIFY(QDir().mkpath(real));
        QFile f(real + QStringLiteral("/gönderim-günlüğü.jsonl"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();
        if (make == u"link-file") {
            QVERIFY(QFile::link(f.fileName(), path));
        } else {
            const QString linked =
                m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral("-bağ"));
            QVERIFY(QFile::link(real, linked));
            const ChosenFile::Kept kept = ChosenFile::readKept(linked + QStringLiteral("/gönderim-günlüğü.jsonl"), 16);
            QCOMPARE(kept.outcome, outcome);
            QCOMPARE(kept.bytes, bytes);
            return;
        }
    } else if (make == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (make == u"fifo") {
        pipe = std::make_unique<FifoGuard>(path);
        QVERIFY(pipe->made());
    } else if (make == u"zero") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (make == u"link-mem") {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
        QCOMPARE(ChosenFile::kindOf(path), Kind::Regular); // a regular file to every look
    }

    const ChosenFile::Kept kept = ChosenFile::readKept(path, 16);
    if (pipe)
        QVERIFY2(!pipe->fired(), "the read waited on the pipe");
    QCOMPARE(kept.outcome, outcome);
    QCOMPARE(kept.read(), outcome == ChosenFile::Kept::Outcome::Read);
    QCOMPARE(kept.bytes, bytes);
    if (words.isEmpty()) {
        QVERIFY2(kept.why.isEmpty(), qPrintable(kept.why));
        return;
    }
    QVERIFY2(kept.why.contains(words), qPrintable(kept.why));
    QVERIFY2(kept.why.contains(u'"' + path + u'"'), qPrintable(kept.why));
}

QTEST_GUILESS_MAIN(TestChosenFile)
#include "tst_chosenfile.moc"

// A file in a folder the user may not enter is said to be out of reach, not
// missing. Root passes every permission check: there only the errno's mapping
// and its words can be looked at.
void TestChosenFile::noPermissionIsNoMissingFile()
{
    for (int error : {EACCES, EPERM})
        QCOMPARE(ChosenFile::kindOfError(error), Kind::NoPermission);
    for (int error : {ENOENT, ENOTDIR})
        QCOMPARE(ChosenFile::kindOfError(error), Kind::Missing);
    const QString shut = m_dir.filePath(QStringLiteral("kapalı/kisiler.txt"));
    const QString words = ChosenFile::refusalFor(Kind::NoPermission, shut);
    QVERIFY2(words.startsWith(QStringLiteral("\"%1\" dosyasını okuma izniniz yok.").arg(shut)), qPrintable(words));
    QVERIFY(!words.contains(QStringLiteral("bulunamadı")));

    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("kapalı"))));
    QFile f(shut);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("5321234567;Merhaba\n");
    f.close();
    QFile folder(m_dir.filePath(QStringLiteral("kapalı")));
    QVERIFY(folder.setPermissions(QFileDevice::Permissions()));
    const auto reopen = qScopeGuard([&folder] { folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    if (::geteuid() == 0) {
        QCOMPARE(ChosenFile::kindOf(shut), Kind::Regular); // root enters every folder
        return;
    }
    QCOMPARE(ChosenFile::kindOf(shut), Kind::NoPermission);
    QCOMPARE(ChosenFile::refusal(shut), words);
    QCOMPARE(ChosenFile::refusalOfExisting(shut), words);
    QFile file;
    QString why;
    QVERIFY(!ChosenFile::open(file, shut, &why));
    QCOMPARE(why, words);
    // The sheet reader behind the import and the send-from-file pages says it too.
    SpreadsheetReader reader;
    QVERIFY(!reader.openText(shut, {QStringLiteral(";"), 2}));
    QCOMPARE(reader.errorText(), SpreadsheetErrors::unreadable(shut));
}
