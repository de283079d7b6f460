// The program ended (a signal: log-out, shutdown; or its main window closed, as
// a restore's restart closes it) while a dialog, a box or a guarded wait is
// open over a page. Each end happens in a child (this program run with a case),
// a process built as textoria's main builds itself: the framed application,
// real message boxes and dialogs, the signal watch and its close, the real main
// window with the phone book, the program's lock held. The child has to end by
// itself and cleanly (no heap error: built with -DTEXTORIA_SANITIZE=ON it runs
// under AddressSanitizer), its lock freed, and what was written before the end
// still in data.mdb.
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/terminationwatch.h"
#include "phonebook/frmteldef.h"
#include "ui/contactlistmodel.h"
#include "import/frmverial.h"
#include "shell/mainwindow.h"
#include "shell/signalclose.h"
#include "shell/textoriaapp.h"
#include "shell/titlestrip.h"
#include "shownmain.h"
#include "standins/standincontext.h"
#include "support/testdatabase.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/qtprompt.h"
#include "ui/windowlife.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
const char *const childVariable = "TST_ENDUNDERWINDOWS_CHILD";
constexpr int importRows = 3000;

// The visible window the case waits for: a class name, and for a box its title.
struct Awaited {
    const char *className;
    const char *title = nullptr;
};

QWidget *shownWindow(const Awaited &a)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qstrcmp(w->metaObject()->className(), a.className) != 0)
            continue;
        if (!a.title || w->windowTitle() == QString::fromUtf8(a.title))
            return w;
    }
    return nullptr;
}

// "<case>:<end>:<data folder>:<file>"; end is "term" or "close".
int child(const QByteArray &spec)
{
    const QList<QByteArray> parts = spec.split(':');
    if (parts.size() != 4)
        return 10;
    const QByteArray which = parts.at(0);
    const bool bySignal = parts.at(1) == "term";
    const QString folder = QString::fromUtf8(parts.at(2));
    const QString file = QString::fromUtf8(parts.at(3));

    TerminationWatch termination;
    ChildProgram program(folder);
    if (!program.lock.tryLock(0))
        return 11;
    StandInContext &stand = program.stand;
    QtPrompt prompt; // the real boxes, each a nested loop
    stand.ctx.prompt = &prompt;
    TextoriaApp textoria(stand.ctx);
    SignalClose signalClose(textoria);
    QObject::connect(&termination, &TerminationWatch::requested, &signalClose, &SignalClose::close);
    frmMain *main = showChildMain(textoria);
    if (!main)
        return 12;
    main->AttachForm(QStringLiteral("frmTelDef"));
    auto *page = qobject_cast<frmTelDef *>(main->attachedPage());
    if (!page)
        return 13;

    bool ended = false;
    const auto end = [&] {
        if (ended)
            return;
        ended = true;
        std::printf("ending\n");
        std::fflush(stdout);
        if (bySignal)
            ::raise(SIGTERM);
        else
            QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
    };
    // The import wizard, filled in and İleri pressed, as the user does it.
    const auto fillWizardAndRun = [&file](QWidget *w) {
        auto *wizard = qobject_cast<frmVeriAl *>(w);
        wizard->ui()->Text1->setText(file);
        wizard->SayfaGetir();
        for (int i = 0; i < wizard->ui()->List1->count(); ++i)
            wizard->ui()->List1->item(i)->setCheckState(Qt::Checked);
        QMetaObject::invokeMethod(wizard->ui()->cmdIleri, [wizard] { wizard->next(); }, Qt::QueuedConnection);
    };

    // What opens the window of the case, and which window that is.
    std::function<void()> open;
    Awaited awaited{"QMessageBox"};
    std::function<void(QWidget *)> onShown;
    bool wizardRan = false;
    if (which == "importSummary" || which == "importWizard" || which == "importWait") {
        open = [page] { page->importData(); };
        awaited = {"frmVeriAl"};
        onShown = [&](QWidget *w) {
            if (which == "importWizard") {
                end();
                return;
            }
            if (!wizardRan) {
                wizardRan = true;
                fillWizardAndRun(w);
            }
        };
    } else if (which == "about") {
        open = [main] { main->titleStrip()->activate(ust_main_menu::About); };
        awaited = {"frmAbout"};
    } else if (which == "contactEditor") {
        open = [page] { page->addContact(); };
        awaited = {"frmTelDefKisi"};
    } else if (which == "newGroup") {
        open = [page] { page->newGroup(); };
        awaited = {"frmYeniGrup"};
    } else if (which == "deleteAllQuestion") {
        open = [page] { page->deleteAllContacts(); };
        awaited = {"QMessageBox"};
    } else if (which == "exportQuestion" || which == "exportFileDialog") {
        open = [page] { page->exportContacts(); };
        awaited = {"QMessageBox", "Uyarı"};
        if (which == "exportFileDialog") {
            onShown = [&](QWidget *w) {
                if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                        yes->click();
                    awaited = {"QFileDialog"};
                } else {
                    end();
                }
            };
        }
    } else {
        return 14;
    }

    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ended)
            return;
        if (which == "importSummary") {
            if (auto *box = qobject_cast<QMessageBox *>(shownWindow({"QMessageBox", "Bilgi"}))) {
                std::printf("summary %s\n", qPrintable(box->text()));
                end();
            }
        } else if (which == "importWait" && wizardRan) {
            if (stand.state.ProgressDone > 0)
                end();
        }
        if (QWidget *w = shownWindow(awaited)) {
            if (onShown)
                onShown(w);
            else
                end();
        }
    });
    poll.start();
    // The command runs as the page's button's click does, in the page, once
    // its list is there.
    QTimer listed;
    listed.setInterval(10);
    QObject::connect(&listed, &QTimer::timeout, page, [&] {
        if (page->contacts()->rowCount() == 0)
            return;
        listed.stop();
        QMetaObject::invokeMethod(page, open, Qt::QueuedConnection);
    });
    listed.start();
    QTimer::singleShot(60000, [] {
        std::printf("stuck\n");
        std::fflush(stdout);
        std::_Exit(20);
    });
    const int code = QApplication::exec();
    std::printf("ended %d\n", ended ? 1 : 0);
    return code;
}

QByteArray csvOf(int rows)
{
    QByteArray csv("GsmNo;Ad;Soyad\n");
    for (int i = 0; i < rows; ++i)
        csv += QByteArray("532") + QByteArray::number(1000000 + i) + ";Ad" + QByteArray::number(i) + ";Soyad\n";
    return csv;
}
} // namespace

class TestEndUnderWindows : public QObject
{
    Q_OBJECT
private slots:
    void endsCleanly_data();
    void endsCleanly();
};

void TestEndUnderWindows::endsCleanly_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("contactsAfter"); // -1: whatever the import got to
    const int before = 5;
    const struct {
        const char *which;
        int contactsAfter;
    } cases[] = {{"importSummary", before + importRows}, {"importWizard", before}, {"importWait", -1},
                 {"about", before}, {"contactEditor", before}, {"newGroup", before},
                 {"deleteAllQuestion", before}, {"exportQuestion", before},
                 {"exportFileDialog", before}};
    for (const auto &c : cases) {
        for (const char *end : {"term", "close"})
            QTest::addRow("%s, %s", c.which, end) << QString::fromLatin1(c.which) << QString::fromLatin1(end)
                                                << c.contactsAfter;
    }
}

void TestEndUnderWindows::endsCleanly()
{
    QFETCH(QString, which);
    QFETCH(QString, end);
    QFETCH(int, contactsAfter);
    TestDatabase db;
    QVERIFY(db.isValid());
    for (int i = 0; i < 5; ++i)
        QVERIFY(Sql::exec(db.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, 'Önce')"),
                          {QStringLiteral("530000000%1").arg(i), QStringLiteral("Kişi %1").arg(i)}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("kisiler.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csvOf(importRows));
    }
    Db::CloseDatabase();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("%1:%2:%3:%4").arg(which, end, db.folder(), csv));
    // Qt's own allocations kept to the end are no fault of this test.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(p.waitForFinished(90000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString said = out + QStringLiteral("\n--- stderr ---\n") + err.right(6000);
    QVERIFY2(out.contains(QStringLiteral("ending")), qPrintable(said));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(said));
    QVERIFY2(!err.contains(QStringLiteral("AddressSanitizer")) && !err.contains(QStringLiteral("munmap_chunk"))
                 && !err.contains(QStringLiteral("free(): invalid")),
             qPrintable(said));
    QVERIFY2(out.contains(QStringLiteral("ended 1")), qPrintable(said));
    // The lock went with the program.
    QVERIFY(!QFile::exists(QDir(db.folder()).filePath(QStringLiteral("textoria.lock"))));
    QVERIFY(Db::OpenDatabase());
    const auto contacts = Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM TelDef"));
    QVERIFY(contacts);
    if (contactsAfter >= 0)
        QCOMPARE(contacts->toInt(), contactsAfter);
    else
        QVERIFY(contacts->toInt() >= 5);
    const auto integrity = Sql::scalar(db.db(), QStringLiteral("PRAGMA integrity_check"));
    QVERIFY(integrity && integrity->toString() == u"ok");
}

int main(int argc, char **argv)
{
    FramedApplication app(argc, argv);
    if (const QByteArray spec = qgetenv(childVariable); !spec.isEmpty())
        return child(spec);
    TestEndUnderWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endunderwindows.moc"
