// "Geri Yükle" ended every way at a random moment, each case in a child (this
// program run with the case) built as textoria's main builds itself: the
// framed application, the signal watch and its close, the real main window
// with the settings page, the program's lock held. The ways: "Vazgeç" on the
// wait box, Escape in the window, nothing at all, and SIGTERM. The moments: a
// time after the click, or as the box comes to one of the restore's steps. The
// files: the data file and the chosen one each small, middling or large, and
// Pellora letting its lock go at once or only later.
//
// After each, the data file is the old one whole or the chosen one whole, never
// a mix; a stop keeps the old one and says so, nothing at all restores, and
// the program ends by itself after a signal, its lock freed and nothing the
// restore made left beside the data file.
//
// Seeded: TEXTORIA_RESTOREENDS_SEED replays a run (the seed is printed, and
// again when a case fails), TEXTORIA_RESTOREENDS_CASES sets how many cases it draws.
#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/db/sqlutil.h"
#include "core/platform/instancelock.h"
#include "core/platform/secretstore.h"
#include "core/platform/terminationwatch.h"
#include "settings/databasebackup.h"
#include "settings/frmayarlar.h"
#include "shell/mainwindow.h"
#include "shell/signalclose.h"
#include "shell/textoriaapp.h"
#include "shownmain.h"
#include "support/testdatabase.h"
#include "support/waitends.h"
#include "ui/waitbox.h"
#include "ui/windowlife.h"
#include "controls/tavxpbutton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

using WaitEnds::End;

namespace {
const char *const childVariable = "TST_RESTOREENDS_CHILD";

// The steps the restore's wait box names, in their order.
const QStringList &steps()
{
    static const QStringList all{QStringLiteral("Seçilen veri dosyası kopyalanıyor..."),
                                 QStringLiteral("Seçilen veri dosyası denetleniyor..."),
                                 QStringLiteral("Pellora'nın kapanması bekleniyor..."),
                                 QStringLiteral("Mevcut veri dosyası saklanıyor...")};
    return all;
}

// "<data folder>|<chosen file>|<way>|<moment>|<Pellora's ms>": way is an End's
// number; moment is ms after the click when >= 0, else -1 - the step's index.
int child(const QByteArray &givenCase)
{
    const QList<QByteArray> parts = givenCase.split('|');
    if (parts.size() != 5)
        return 10;
    const QString folder = QString::fromUtf8(parts.at(0));
    const QString chosen = QString::fromUtf8(parts.at(1));
    const End end = End(parts.at(2).toInt());
    const int moment = parts.at(3).toInt();
    const int pelloraMs = parts.at(4).toInt();

    TerminationWatch termination;
    ChildProgram program(folder);
    if (!program.lock.tryLock(0))
        return 11;
    StandInContext &stand = program.stand;
    SecretStore secrets(folder, SecretStore::Backend::File); // the settings page reads the inbound account
    stand.ctx.secrets = &secrets;
    ChildMain shown(stand.ctx, termination);
    frmMain *main = shown.main;
    if (!main)
        return 12;
    // Pellora, running, lets its lock go `pelloraMs` after it is asked to stop.
    const auto pellora = PelloraLock::make(folder);
    if (pelloraMs > 0 && !pellora->tryLock(0))
        return 13;
    QTimer pelloraEnds;
    pelloraEnds.setSingleShot(true);
    QObject::connect(&pelloraEnds, &QTimer::timeout, [&pellora] { pellora->unlock(); });
    QTimer askedToStop;
    askedToStop.setInterval(5);
    QObject::connect(&askedToStop, &QTimer::timeout, [&] {
        if (Db::beingReplaced()) {
            askedToStop.stop();
            pelloraEnds.start(pelloraMs);
        }
    });
    if (pelloraMs > 0)
        askedToStop.start();

    main->AttachForm(QStringLiteral("frmAyarlar"));
    auto *page = qobject_cast<frmAyarlar *>(main->attachedPage());
    if (!page)
        return 14;
    page->form().Option2->click();
    page->form().Text17->setText(chosen);
    stand.prompt.queueAnswer(Prompt::Answer::Yes);

    QElapsedTimer sinceSignal;
    WaitEnds::Moment m;
    const auto act = [&] {
        if (m.fired)
            return;
        WaitEnds::act(end, main, nullptr, nullptr, m, [&] {
            std::printf("ending\n");
            std::fflush(stdout);
            sinceSignal.start();
            ::raise(SIGTERM);
        });
        const frmBekle *box = frmBekle::shared();
        std::printf("acted at step %lld\n", m.during && box ? steps().indexOf(box->stepText()) : -1LL);
        std::fflush(stdout);
    };
    QTimer atStep;
    atStep.setInterval(2);
    QObject::connect(&atStep, &QTimer::timeout, [&] {
        const frmBekle *box = frmBekle::shared();
        if (box && box->isVisible() && steps().indexOf(box->stepText()) >= -1 - moment) {
            atStep.stop();
            act();
        }
    });
    QMetaObject::invokeMethod(
        page,
        [&] {
            if (moment >= 0)
                QTimer::singleShot(moment, main, act);
            else
                atStep.start();
            emit page->findChild<TavXpButton *>(QStringLiteral("TavXpButton8"))->Click();
            // A moment the restore did not come to (a step passed between two
            // looks) comes after it.
            atStep.stop();
            act();
            const ScriptedPrompt::Shown *said = stand.prompt.last();
            std::printf("said %s\n", said ? qPrintable(said->text.simplified()) : "nothing");
            std::fflush(stdout);
            // A stopped or failed restore keeps the program: the case ends it.
            if (!sinceSignal.isValid())
                QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(120000, [] {
        std::printf("stuck\n");
        std::fflush(stdout);
        std::_Exit(20);
    });
    const int code = QApplication::exec();
    std::printf("ended %lld ms after the signal\n", sinceSignal.isValid() ? sinceSignal.elapsed() : -1LL);
    std::fflush(stdout);
    return code;
}

// A data file of `contacts` contacts, each with `mark` as its surname, written
// whole (no journal beside it) at `path`.
bool writeDataFile(const QString &path, int contacts, const QString &mark)
{
    TestDatabase db;
    if (!db.isValid())
        return false;
    const bool ok = Sql::exec(db.db(),
                              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                             "INSERT INTO TelDef (GsmNo, Ad, Soyad, Adres) SELECT '53' || printf('%08d', i), "
                                             "'Ad' || i, ?, printf('%0100d', i) FROM n"),
                              {contacts, mark})
                    && Sql::exec(db.db(), QStringLiteral("VACUUM INTO ?"), {path});
    Db::CloseDatabase();
    return ok;
}

// What the data file at `path` holds: its contacts' count and surname, "mixed"
// when they differ, or what is wrong with it.
QString holds(const QString &path)
{
    if (const QString integrity = scalarIn(path, QStringLiteral("PRAGMA integrity_check")); integrity != u"ok")
        return QStringLiteral("damaged: ") + integrity;
    const QString marks = scalarIn(path, QStringLiteral("SELECT COUNT(DISTINCT Soyad) FROM TelDef"));
    if (marks != u"1")
        return QStringLiteral("mixed (%1 surnames)").arg(marks);
    return scalarIn(path, QStringLiteral("SELECT COUNT(*) || ' ' || MIN(Soyad) FROM TelDef"));
}
} // namespace

class TestRestoreEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheRestore();
};

void TestRestoreEnds::endsOfTheRestore()
{
    WaitEnds::Seeded run("TEXTORIA_RESTOREENDS_SEED", "TEXTORIA_RESTOREENDS_CASES", 6);
    QRandomGenerator &random = run.random;
    const QList<int> sizes{300, 20000, 120000};
    QTemporaryDir files;
    QStringList chosen;
    for (int size : sizes) {
        chosen << files.filePath(QStringLiteral("yedek-%1.mdb").arg(size));
        QVERIFY(writeDataFile(chosen.constLast(), size, QStringLiteral("yeni")));
    }
    const QList<End> ways{End::Stop, End::Escape, End::None, End::ProgramEnd};

    for (int c = 0; c < run.cases; ++c) {
        const int liveSize = sizes.at(int(random.bounded(sizes.size())));
        const int chosenIndex = int(random.bounded(sizes.size()));
        const End end = ways.at(int(random.bounded(ways.size())));
        const int moment = random.bounded(3) == 0 ? -1 - int(random.bounded(steps().size()))
                                                  : int(random.bounded(1200));
        const int pelloraMs = random.bounded(2) == 0 ? 0 : int(random.bounded(50, 1500));
        const QByteArray what = QStringLiteral("case %1: %2 contacts live, %3 chosen, %4 %5, Pellora ends after %6 ms "
                                               "(seed %7)")
                                    .arg(c)
                                    .arg(liveSize)
                                    .arg(sizes.at(chosenIndex))
                                    .arg(QString::fromUtf8(WaitEnds::name(end)),
                                         moment >= 0 ? QStringLiteral("%1 ms after the click").arg(moment)
                                                     : QStringLiteral("at \"%1\"").arg(steps().at(-1 - moment)))
                                    .arg(pelloraMs)
                                    .arg(run.seed)
                                    .toUtf8();

        QTemporaryDir folder;
        const QString live = QDir(folder.path()).filePath(QStringLiteral("data.mdb"));
        QVERIFY(writeDataFile(live, liveSize, QStringLiteral("eski")));
        const QString oldHolds = QStringLiteral("%1 eski").arg(liveSize);
        const QString newHolds = QStringLiteral("%1 yeni").arg(sizes.at(chosenIndex));
        const QString statusBefore = scalarIn(live, QStringLiteral("SELECT status FROM pellorastatus"));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("%1|%2|%3|%4|%5")
                                                           .arg(folder.path(), chosen.at(chosenIndex))
                                                           .arg(int(end))
                                                           .arg(moment)
                                                           .arg(pelloraMs));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // A generous bound: the restore's own time and the end's, on a loaded machine.
        QVERIFY2(child.waitForFinished(180000), what.constData());
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString said = what + "\n" + out + "--- stderr ---\n" + QString::fromUtf8(child.readAllStandardError()).right(2000);
        QVERIFY2(!out.contains(QStringLiteral("stuck")), qPrintable(said));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: ").arg(child.exitCode()) + said));
        QVERIFY2(out.contains(QStringLiteral("acted")) || end == End::None, qPrintable(said));

        // The old file whole or the chosen one whole.
        const QString now = holds(live);
        QVERIFY2(now == oldHolds || now == newHolds, qPrintable(now + u'\n' + said));
        const bool restored = now == newHolds;
        const QString done = QStringLiteral("said Geri yükleme işlemi başarıyla tamamlandı.");
        const QString stoppedWords = QStringLiteral("said ") + DatabaseBackup::stoppedText();
        if (end == End::None)
            QVERIFY2(out.contains(done), qPrintable(said));
        // Asked to stop while the chosen file was copied or checked, or while
        // Pellora was waited for: the old file stays.
        const auto step = QRegularExpression(QStringLiteral("acted at step (-?\\d+)")).match(out);
        if (WaitEnds::asksStop(end) && step.hasMatch() && step.captured(1).toInt() >= 0
            && step.captured(1).toInt() <= 2)
            QVERIFY2(now == oldHolds, qPrintable(QStringLiteral("restored after a stop: ") + said));
        if (end == End::ProgramEnd) {
            // Ended by the signal, without a box holding the end up, within a
            // generous bound (the benchmark measures the time).
            QVERIFY2(out.contains(QStringLiteral("ending")), qPrintable(said));
            QVERIFY2(!out.contains(stoppedWords), qPrintable(said));
            const auto ended = QRegularExpression(QStringLiteral("ended (\\d+) ms after the signal")).match(out);
            QVERIFY2(ended.hasMatch() && ended.captured(1).toInt() < 30000, qPrintable(said));
        } else {
            // What the box said is what happened.
            QVERIFY2(restored ? out.contains(done) : out.contains(stoppedWords), qPrintable(said));
        }
        // Nothing of the restore left: no staged file, no temporary copy, no kept
        // status; Pellora's status back as it was when the old file stays.
        const QStringList left = QDir(folder.path()).entryList({QStringLiteral(".data.mdb*"), QStringLiteral("data.mdb.restore*")},
                                                             QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ') + u'\n' + said));
        QVERIFY2(!QFile::exists(QDir(folder.path()).filePath(QStringLiteral("textoria.lock"))), qPrintable(said));
        if (!restored)
            QCOMPARE(scalarIn(live, QStringLiteral("SELECT status FROM pellorastatus")), statusBefore);
    }
}

int main(int argc, char **argv)
{
    FramedApplication app(argc, argv);
    if (const QByteArray givenCase = qgetenv(childVariable); !givenCase.isEmpty())
        return child(givenCase);
    TestRestoreEnds test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restoreends.moc"
