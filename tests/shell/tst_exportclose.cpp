// The main window closed while an export runs, at every step of it up to the
// last that changes the user's file. Each close happens in a child (this
// program run with a step to close at), a process built as textoria's main
// builds itself: the real main window, the real İnteraktif SMS page and its
// "Excel'e Gönder" over an existing file, the program's lock held, the
// program's end through the window's close. The child has to end by itself,
// the old file byte-identical, nothing of the new one left, the lock free for
// a new start at once, nothing said of a finished export and nothing opened.
// The same when the process ends from inside the display plugin (the X server
// gone at a log-out: exit(1) from the event loop, no way back to it), and a
// package id held in memory only is kept in its file.
#include "automation/frminteractivesms.h"
#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"
#include "shell/abruptend.h"
#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "shownmain.h"
#include "standins/standincontext.h"
#include "support/exportsteps.h"
#include "support/testdatabase.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>

namespace {

// "<step>:<occurrence>:<data folder>:<file>", or "zipping:<bytes>:<data folder>:<file>" for a close once
// the workbook's assembly has written that many bytes of it.
const char *const childVariable = "TST_EXPORTCLOSE_CHILD";
// "exit": the child ends as Qt's display plugin ends it when the X server goes.
const char *const endVariable = "TST_EXPORTCLOSE_END";
const QByteArray oldContent("eski dosya, kullanıcının\x00\xff", 28);
constexpr int messageRows = 70000; // two sheets
// One full sheet of long messages: its zipping alone takes seconds.
constexpr int longMessageRows = 65535;
constexpr int longMessageBytes = 500; // hex: twice as many characters
constexpr qint64 zippedBeforeClose = 1 << 20;
// A full sheet of those zips to some 30 MB; a stop heard at once lets the
// library write no more than its buffers hold after it.
constexpr qint64 zippedAfterCloseAtMost = 8 << 20;

// The size of the file behind a descriptor, removed or not.
qint64 sizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// The export's temporary workbook beside `file`.
QString partBeside(const QString &file)
{
    const QFileInfo target(file);
    const QStringList parts =
        target.dir().entryList({QLatin1Char('.') + target.fileName() + QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    return parts.size() == 1 ? target.dir().filePath(parts.first()) : QString();
}

// The child: textoria's main, as far as the main window, with the İnteraktif
// SMS page's export started and the main window closed (as Alt+F4 closes it)
// when the export reaches the chosen step. Says on stdout what was shown and
// opened, and how long the close took to end the process's work.
int child(const QByteArray &spec)
{
    const QList<QByteArray> parts = spec.split(':');
    if (parts.size() != 4)
        return 10;
    const bool whileZipping = parts.at(0) == "zipping";
    const auto step = whileZipping ? SpreadsheetExport::Step::Assembly : SpreadsheetExport::Step(parts.at(0).toInt());
    const int occurrence = whileZipping ? 1 : parts.at(1).toInt();
    const qint64 zippedAtClose = whileZipping ? parts.at(1).toLongLong() : 0;
    const QString folder = QString::fromUtf8(parts.at(2));
    const QString file = QString::fromUtf8(parts.at(3));

    ChildProgram program(folder);
    if (!program.lock.tryLock(0))
        return 11;
    StandInContext &stand = program.stand;
    TextoriaApp textoria(stand.ctx);
    frmMain *main = showChildMain(textoria);
    if (!main)
        return 12;
    main->AttachForm(QStringLiteral("frmInteractiveSMS"));
    auto *page = qobject_cast<frmInteractiveSMS *>(main->attachedPage());
    if (!page)
        return 13;

    QElapsedTimer sinceClose;
    // While zipping: the workbook watched from the assembly's start (the
    // export's thread goes on meanwhile) and the window closed once the
    // library has written enough of it; what it wrote after that is the
    // size it has when the process's work ends.
    QFile workbook;
    qint64 sizeAtClose = -1;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, main, [&] {
        if (sizeOf(workbook.handle()) < zippedAtClose)
            return;
        watch.stop();
        sizeAtClose = sizeOf(workbook.handle());
        sinceClose.start();
        main->close();
    });
    // Armed as textoria's main arms it.
    const AbruptEnd abruptEnd(AbruptEnd::textoriaClosing(textoria, [&program] { program.lock.unlock(); }));
    const bool byExit = qgetenv(endVariable) == "exit";
    if (byExit) {
        // A package id whose record and file could not be written (a link that
        // leads to itself in the file's place): held in memory only when the end comes.
        const QString heldFile = HeldPackageIds::fileIn(folder, SendTrace::TextoriaTable);
        HeldPackageIds::Held held;
        held.table = SendTrace::TextoriaTable;
        held.traceId = 1;
        held.token = QStringLiteral("kapanista-tutulan");
        held.msgid = QStringLiteral("HELD-7001");
        held.msgtype = QStringLiteral("SMS");
        held.count = 1;
        held.moment = QDateTime::currentDateTime();
        if (!QFile::link(heldFile, heldFile))
            return 14;
        textoria.context().heldIds->hold(held);
        if (!QFile::remove(heldFile) || QFileInfo::exists(heldFile))
            return 15;
    }
    const StepTrigger closeThere(step, occurrence, [&] {
        if (byExit) {
            // As the display plugin does it: from the event loop's next turn.
            std::printf("fired 1\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] {
                qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                std::exit(1);
            });
            return;
        }
        if (!whileZipping) {
            sinceClose.start();
            main->close();
            return;
        }
        workbook.setFileName(partBeside(file));
        if (workbook.open(QIODevice::ReadOnly))
            watch.start();
    });
    stand.prompt.queueAnswer(Prompt::Answer::Yes); // "... Eminmisiniz"
    stand.prompt.queuePath(file);                  // the file that is there: no more questions
    QTimer::singleShot(0, page, [page] { page->onExcel(); });
    const int code = QApplication::exec();
    std::printf("fired %d\nshown %s\nopened %d\nended-ms %lld\n", closeThere.fired() && sinceClose.isValid() ? 1 : 0,
                qPrintable(stand.prompt.texts().join(u'|')), int(stand.shell.calls.size()),
                sinceClose.isValid() ? sinceClose.elapsed() : -1LL);
    if (whileZipping)
        std::printf("zipped-at-close %lld\nzipped-at-end %lld\n", sizeAtClose, sizeOf(workbook.handle()));
    std::fflush(stdout);
    return code;
}

} // namespace

class TestExportClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedAtEveryStep_data();
    void closedAtEveryStep();
    void closedWhileZipping();
    void displayLostAtEveryStep_data();
    void displayLostAtEveryStep();

private:
    // Runs the child with `spec` over an existing file; what it said. `byExit`:
    // ended by an exit from the event loop, not by the window's close.
    QString closeInChild(const TestDatabase &db, const QString &spec, const QString &folder, const QString &file,
                         bool byExit = false);

    std::unique_ptr<TestDatabase> m_db;
};

void TestExportClose::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    QVERIFY(Sql::exec(m_db->db(),
                      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO int_msgbox (msgdate, gsmno, msg) "
                                     "SELECT '2008-03-15 10:00:00', '532' || (1000000 + i), 'Mesaj ' || i FROM n"),
                      {messageRows}));
    QCOMPARE(scalarIn(m_db->path(), QStringLiteral("SELECT COUNT(*) FROM int_msgbox")), QString::number(messageRows));
}

void TestExportClose::closedAtEveryStep_data()
{
    addEveryStepRows();
}

void TestExportClose::closedAtEveryStep()
{
    QFETCH(SpreadsheetExport::Step, step);
    QFETCH(int, occurrence);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString file = out.filePath(QStringLiteral("gelen.xlsx"));
    closeInChild(*m_db, QStringLiteral("%1:%2").arg(int(step)).arg(occurrence), out.path(), file);
}

// The close comes while the library zips a sheet (a call that looks at
// nothing for seconds): it is heard at once, the library writes next to
// nothing more, and the process ends with the old file kept.
void TestExportClose::closedWhileZipping()
{
    TestDatabase big;
    QVERIFY(big.isValid());
    QVERIFY(Sql::exec(big.db(),
                      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                     "INSERT INTO int_msgbox (msgdate, gsmno, msg) "
                                     "SELECT '2008-03-15 10:00:00', '532' || (1000000 + i), hex(randomblob(?)) FROM n"),
                      {longMessageRows, longMessageBytes}));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString file = out.filePath(QStringLiteral("gelen.xlsx"));
    const QString said = closeInChild(big, QStringLiteral("zipping:%1").arg(zippedBeforeClose), out.path(), file);
    if (QTest::currentTestFailed())
        return;
    const QRegularExpression atClose(QStringLiteral("zipped-at-close (\\d+)\n"));
    const QRegularExpression atEnd(QStringLiteral("zipped-at-end (\\d+)\n"));
    const qint64 closed = atClose.match(said).captured(1).toLongLong();
    const qint64 ended = atEnd.match(said).captured(1).toLongLong();
    QVERIFY2(closed >= zippedBeforeClose, qPrintable(said));
    QVERIFY2(ended - closed < zippedAfterCloseAtMost, qPrintable(said));
}

void TestExportClose::displayLostAtEveryStep_data()
{
    addEveryStepRows();
}

// The X server gone while an export runs: the process ends at once from
// inside the display plugin; the temporary workbook goes with it, the old
// file stays and the lock is free.
void TestExportClose::displayLostAtEveryStep()
{
    QFETCH(SpreadsheetExport::Step, step);
    QFETCH(int, occurrence);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString file = out.filePath(QStringLiteral("gelen.xlsx"));
    const QString said =
        closeInChild(*m_db, QStringLiteral("%1:%2").arg(int(step)).arg(occurrence), out.path(), file, true);
    QVERIFY2(said.contains(u"fired 1\n"), qPrintable(said));
}

QString TestExportClose::closeInChild(const TestDatabase &db, const QString &spec, const QString &folder,
                                      const QString &file, bool byExit)
{
    {
        QFile old(file);
        if (!old.open(QIODevice::WriteOnly) || old.write(oldContent) != oldContent.size()) {
            QTest::qFail("the old file cannot be made", __FILE__, __LINE__);
            return {};
        }
    }
    QProcess textoria;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("%1:%2:%3").arg(spec, db.folder(), file));
    if (byExit)
        env.insert(QString::fromLatin1(endVariable), QStringLiteral("exit"));
    textoria.setProcessEnvironment(env);
    textoria.start(QCoreApplication::applicationFilePath(), {});
    const auto check = [&]() -> QString {
        // Ends by itself; the guard is for a machine under load.
        [&] { QVERIFY2(textoria.waitForFinished(120000), "the program went on after its main window was closed"); }();
        const QString said = QString::fromUtf8(textoria.readAllStandardOutput());
        if (QTest::currentTestFailed())
            return said;
        qInfo("%s", qPrintable(said.trimmed().replace(QLatin1Char('\n'), QStringLiteral("; "))));
        [&] {
            const QString err = QString::fromUtf8(textoria.readAllStandardError());
            QVERIFY2(textoria.exitStatus() == QProcess::NormalExit, qPrintable(err));
            QVERIFY2(textoria.exitCode() == (byExit ? 1 : 0), qPrintable(err));
            QVERIFY2(said.contains(u"fired 1\n"), qPrintable(said));
            QVERIFY2(!said.contains(u"Tamamlanmıştır"), qPrintable(said));
            if (byExit) {
                QVERIFY2(err.contains(u"Textoria kapanıyor (ekran bağlantısı kesildi)."), qPrintable(err));
                // The id held in memory only is in its file for the next start.
                QFile held(HeldPackageIds::fileIn(db.folder(), SendTrace::TextoriaTable));
                QVERIFY(held.open(QIODevice::ReadOnly));
                QVERIFY(held.readAll().contains("HELD-7001"));
                held.remove();
            }
            else
                QVERIFY2(said.contains(u"opened 0\n"), qPrintable(said));

            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
            QFile kept(file);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            const QByteArray content = kept.readAll();
            // An exit that comes once the last step went by (the rename is done
            // before the event loop turns again) finds the new workbook in place, whole.
            const bool wholeWorkbook = content.startsWith("PK\x03\x04") && content.right(65536).contains("PK\x05\x06");
            if (!byExit || !wholeWorkbook)
                QCOMPARE(content, oldContent);
            // A new start takes the lock at once (after an exit: no lock file left to take over).
            if (byExit)
                QVERIFY(!QFile::exists(QDir(db.folder()).filePath(QStringLiteral("textoria.lock"))));
            QLockFile lock(QDir(db.folder()).filePath(QStringLiteral("textoria.lock")));
            QVERIFY(lock.tryLock(0));
        }();
        return said;
    };
    return check();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QByteArray spec = qgetenv(childVariable);
    if (!spec.isEmpty())
        return child(spec);
    TestExportClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exportclose.moc"
