// The program ended (a signal: log-out, shutdown; or its main window closed, as
// a restore's restart closes it) while a dialog, a box or a guarded wait is
// open over a page. Each end happens in a child (this program run with a case),
// a process built as textoria's main builds itself: the framed application,
// real message boxes and dialogs, the signal watch and its close, the real main
// window with the phone book, the program's lock held. The child has to end by
// itself and cleanly (no heap error: built with -DTEXTORIA_SANITIZE=ON it runs
// under AddressSanitizer), its lock freed, and what was written before the end
// still in data.mdb.
#include "automation/frmajandagir.h"
#include "automation/frmgsmekle.h"
#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/frmotomsgcustf.h"
#include "controls/tavxpbutton.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/terminationwatch.h"
#include "phonebook/frmteldef.h"
#include "ui/contactlistmodel.h"
#include "import/frmverial.h"
#include "import/verial2.h"
#include "../import/mdbwriter.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmspreviewdialog.h"
#include "phonebook/frmcustomfieldchange.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "reports/frmgrafik.h"
#include "shell/aboutbox.h"
#include "shell/logindialog.h"
#include "ui/inputguard.h"
#include "ui/outsideconnectiondialog.h"
#include "ui/pagestates.h"
#include "ui/waitbox.h"
#include "shell/mainwindow.h"
#include "shell/signalclose.h"
#include "shell/textoriaapp.h"
#include "shell/titlestrip.h"
#include "shownmain.h"
#include "standins/standincontext.h"
#include "provider-sim/providersimulator.h"
#include "support/lockholder.h"
#include "support/testdatabase.h"
#include "ui/pagewrite.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/qtprompt.h"
#include "ui/windowlife.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLockFile>
#include <QMessageBox>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QRandomGenerator>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <map>
#include <optional>

namespace {
const char *const childVariable = "TST_ENDUNDERWINDOWS_CHILD";
constexpr int importRows = 3000;
// The workbook's rows when the end comes under its wait: enough that the end
// lands while they go in, also on a fast machine.
constexpr int waitedRows = 150000;

int rowsOf(const QString &which)
{
    return which == u"importWait" ? waitedRows : importRows;
}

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

// Every dialog of the program, each made as its page makes it, over the page;
// and every window a page opens through the prompt, a wait box and a guarded
// wait. Each opens in a frame of the page and runs its own loop there.
using Opener = std::function<void(AppContext &, Prompt &, QWidget *page)>;

template<typename Dialog, typename... Args>
Opener dialogOver(Args... args)
{
    return [=](AppContext &ctx, Prompt &, QWidget *page) {
        Dialog dialog(ctx, args..., page);
        dialog.exec();
    };
}

template<typename Dialog>
Opener promptDialogOver()
{
    return [](AppContext &, Prompt &prompt, QWidget *page) {
        static QString field; // the page's field the dialog fills
        Dialog dialog(prompt, field, page);
        dialog.exec();
    };
}

const std::map<QByteArray, Opener> &openers()
{
    static const std::map<QByteArray, Opener> all = {
        {"frmAbout", dialogOver<frmAbout>()},
        {"frmFirstSettings", dialogOver<frmFirstSettings>()},
        {"frmVeriAl", dialogOver<frmVeriAl>()},
        {"VeriAl2", dialogOver<VeriAl2>()},
        {"frmTelDefKisi", dialogOver<frmTelDefKisi>(qint64(0))},
        {"frmTelDefKisiEdit", dialogOver<frmTelDefKisi>(qint64(1))},
        {"frmYeniGrup", dialogOver<frmYeniGrup>()},
        {"frmGrupKisiEkle", dialogOver<frmGrupKisiEkle>(qint64(1))},
        {"frmCustomFieldChange", dialogOver<frmCustomFieldChange>()},
        {"frmInteractiveGraf", dialogOver<frmInteractiveGraf>()},
        {"frmAjandaGir", dialogOver<frmAjandaGir>(ModalRunner([](QDialog &d) { d.exec(); }))},
        {"frmOtoMsgCustF", promptDialogOver<frmOtoMsgCustF>()},
        {"frmInteractiveSMSprm", promptDialogOver<frmInteractiveSMSprm>()},
        {"frmGsmEkle",
         [](AppContext &, Prompt &prompt, QWidget *page) {
             QLineEdit field;
             frmGsmEkle dialog(prompt, &field, page);
             dialog.exec();
         }},
        {"OutsideConnectionDialog",
         [](AppContext &, Prompt &prompt, QWidget *page) {
             OutsideConnectionDialog dialog(prompt, page);
             dialog.exec();
         }},
        {"frmMMSPrv",
         [](AppContext &ctx, Prompt &, QWidget *page) {
             frmMMSPrv dialog(ctx.dataFolder, page);
             dialog.exec();
         }},
        {"frmGrafik",
         [](AppContext &, Prompt &, QWidget *page) {
             const ChartPageState counts;
             frmGrafik dialog(counts, page);
             dialog.exec();
         }},
        {"message",
         [](AppContext &, Prompt &prompt, QWidget *) {
             prompt.message(QStringLiteral("Aktarım bitti."), QStringLiteral("Bilgi"), Prompt::Icon::Information);
         }},
        {"question",
         [](AppContext &, Prompt &prompt, QWidget *) {
             prompt.message(QStringLiteral("Silinsin mi?"), QStringLiteral("Uyarı"), Prompt::Icon::Question,
                            Prompt::Buttons::YesNo);
         }},
        {"openFile",
         [](AppContext &ctx, Prompt &prompt, QWidget *) {
             prompt.openFileName(QStringLiteral("Dosya Seç"), ctx.dataFolder, QStringLiteral("*.*"));
         }},
        {"saveFile",
         [](AppContext &ctx, Prompt &prompt, QWidget *) {
             prompt.saveFileName(QStringLiteral("Kaydet"), ctx.dataFolder + QStringLiteral("/liste.txt"),
                                 QStringLiteral("*.txt"));
         }},
        {"folder",
         [](AppContext &ctx, Prompt &prompt, QWidget *) {
             prompt.existingFolder(QStringLiteral("Yedekleme Klasörü"), ctx.dataFolder);
         }},
        {"input",
         [](AppContext &, Prompt &prompt, QWidget *) {
             prompt.inputText(QStringLiteral("Parola"), QStringLiteral("Textoria"), QString(), true);
         }},
        // A wait box over work that gives the loop its turns, as a fill does;
        // the work stops at "Vazgeç" or once its page is on its way out.
        {"waitBox",
         [](AppContext &ctx, Prompt &, QWidget *page) {
             bool stopped = false;
             frmBekle *box = frmBekle::showShared(*ctx.state, true, page);
             box->setStopHandler([&stopped] { stopped = true; });
             const QPointer<QWidget> self(page);
             while (!stopped && !WindowLife::leaving(self))
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             frmBekle::closeShared();
         }},
        // The same under an input guard: the window's close stops the work
        // first and closes once the guard is gone.
        {"guardedWait",
         [](AppContext &ctx, Prompt &, QWidget *page) {
             bool stopped = false;
             const QPointer<QWidget> self(page);
             {
                 const InputGuard guard(page);
                 frmBekle *box = frmBekle::showShared(*ctx.state, true, page);
                 box->setStopHandler([&stopped] { stopped = true; });
                 while (!stopped && !WindowLife::leaving(self))
                     QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             }
             frmBekle::closeShared();
         }},
    };
    return all;
}

// The window each opener shows, as the case waits for it.
QWidget *openedWindow(const QByteArray &name)
{
    static const std::map<QByteArray, const char *> boxes = {
        {"message", "QMessageBox"}, {"question", "QMessageBox"}, {"openFile", "QFileDialog"},
        {"saveFile", "QFileDialog"}, {"folder", "QFileDialog"},   {"input", "QInputDialog"},
        {"waitBox", "frmBekle"},      {"guardedWait", "frmBekle"}, {"frmTelDefKisiEdit", "frmTelDefKisi"}};
    const auto box = boxes.find(name);
    return shownWindow({box == boxes.end() ? name.constData() : box->second});
}

// When the program is ended while a dialog is up: as it shows; with a box open
// over it (a question the dialog asks); or once it was answered, while the page
// says what came of it in a box of its own.
const char *const moments[] = {"shown", "boxOver", "after"};

// "<case>:<end>:<data folder>:<file>"; end is "term" or "close"; a dialog's
// case is "dialog.<opener>.<moment>".
int child(const QByteArray &spec)
{
    const QList<QByteArray> parts = spec.split(':');
    if (parts.size() != 4)
        return 10;
    // "ownerless.<case>": the page's command is reached through a timer held by
    // value (as a page's own poll timer is), an object no window owns, so its
    // boxes and waits turn in a frame that counts for every window.
    QByteArray which = parts.at(0);
    const bool ownerlessFrame = which.startsWith("ownerless.");
    if (ownerlessFrame)
        which = which.mid(int(qstrlen("ownerless.")));
    const bool bySignal = parts.at(1) == "term";
    const QString folder = QString::fromUtf8(parts.at(2));
    const QString file = QString::fromUtf8(parts.at(3));

    TerminationWatch termination;
    ChildProgram program(folder);
    std::optional<ProviderSimulator> sim; // the provider, for the MMS screen
    std::optional<LockHolder> holder;     // another program holding data.mdb
    QString chosen;                       // the MMS screen's picture
    if (!program.lock.tryLock(0))
        return 11;
    StandInContext &stand = program.stand;
    QtPrompt prompt; // the real boxes, each a nested loop
    stand.ctx.prompt = &prompt;
    ChildMain shown(stand.ctx, termination);
    frmMain *main = shown.main;
    if (!main)
        return 12;
    if (which == "mmsSend") {
        // Every request the program makes is written to stderr: the parent
        // sees whether the MMS was asked for after the end had begun.
        QLoggingCategory::setFilterRules(QStringLiteral("textoria.http.debug=true"));
        sim.emplace();
        sim->start(0);
        stand.useProvider(sim->baseUrl(), 2000);
    }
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
    // The older version's file (its tab) beside the workbook.
    const auto fillWizardAndRun = [&file, &which](QWidget *w) {
        auto *wizard = qobject_cast<frmVeriAl *>(w);
        if (which == "oldImportWait") {
            wizard->ui()->SSTab1->setCurrentIndex(1);
            wizard->ui()->Text2->setText(QFileInfo(file).dir().filePath(QStringLiteral("eski.mdb")));
        } else {
            wizard->ui()->Text1->setText(file);
            wizard->SayfaGetir();
            for (int i = 0; i < wizard->ui()->List1->count(); ++i)
                wizard->ui()->List1->item(i)->setCheckState(Qt::Checked);
        }
        QMetaObject::invokeMethod(wizard->ui()->cmdIleri, [wizard] { wizard->next(); }, Qt::QueuedConnection);
    };

    // What opens the window of the case, and which window that is.
    std::function<void()> open;
    Awaited awaited{"QMessageBox"};
    std::function<void(QWidget *)> onShown;
    std::function<void()> dialogStep; // a dialog's case steps itself
    bool wizardRan = false;
    if (which == "importSummary" || which == "importWizard" || which == "importWait" || which == "oldImportWait") {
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
    } else if (which == "mmsSend") {
        // "Gönder" pressed on the MMS screen while another program holds
        // data.mdb: the end comes while the send waits to write its trace,
        // and the file is let go with it. An MMS whose window is on its way
        // out does not go.
        open = [&, folder] {
            main->DetachForm();
            main->AttachForm(frmMMSFinal::Name);
            auto *screen = qobject_cast<frmMMSFinal *>(main->attachedPage());
            if (!screen) {
                std::printf("no MMS screen\n");
                return;
            }
            screen->beginFill(frmMMSFinal::Contacts, 1);
            screen->addNumber(QStringLiteral("5321234567"));
            screen->endFill(QStringLiteral("Açıklama"));
            const QString picture = QDir(folder).filePath(QStringLiteral("resim.jpg"));
            QImage(16, 16, QImage::Format_RGB32).save(picture, "JPG");
            chosen = picture;
            emit screen->findChild<TavXpButton *>(QStringLiteral("TavXpButton3"))->Click(); // "Bilgisayarımdan Dosya Seç"
            screen->form().Combo1->setCurrentIndex(0);
            holder.emplace();
            PageWrite::setPatienceMs(20000);
            QMetaObject::invokeMethod(screen, [screen] {
                std::printf("sending %s\n", qPrintable(screen->MmsFilePath()));
                std::fflush(stdout);
                emit screen->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"))->Click(); // "Gönder"
            }, Qt::QueuedConnection);
            // The file let go just as the end comes: the trace is written
            // while the signal's close is under way.
            QTimer::singleShot(300, main, [&] {
                end();
                holder.reset();
            });
        };
        // The picture chosen in the file dialog as the user chooses it.
        awaited = {"QFileDialog"};
        onShown = [&chosen](QWidget *w) {
            auto *files = qobject_cast<QFileDialog *>(w);
            files->selectFile(chosen);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        };
    } else if (which.startsWith("dialog.")) {
        const QList<QByteArray> d = which.split('.');
        const auto opener = openers().find(d.value(1));
        const QByteArray moment = d.value(2);
        if (opener == openers().end() || d.size() != 3)
            return 14;
        Prompt &pr = prompt;
        AppContext &ctx = stand.ctx;
        const QPointer<QWidget> pagePointer(page);
        open = [&, opener, moment, pagePointer] {
            opener->second(ctx, pr, page);
            std::printf("closed\n");
            std::fflush(stdout);
            if (moment == "after" && !WindowLife::leaving(pagePointer))
                pr.message(QStringLiteral("Kayıt tamamlandı."), QStringLiteral("Bilgi"), Prompt::Icon::Information);
        };
        dialogStep = [&, name = d.value(1), moment, overOpened = false, answered = false]() mutable {
            if (ended)
                return;
            QWidget *w = openedWindow(name);
            if (moment == "shown") {
                if (w)
                    end();
            } else if (moment == "boxOver") {
                if (w && !overOpened) {
                    overOpened = true;
                    // A question the dialog asks, from its own frame.
                    QMetaObject::invokeMethod(w, [&pr] {
                        pr.message(QStringLiteral("Değişiklikler kaydedilsin mi?"), QStringLiteral("Onay"),
                                   Prompt::Icon::Question, Prompt::Buttons::YesNo);
                    }, Qt::QueuedConnection);
                } else if (overOpened && shownWindow({"QMessageBox", "Onay"})) {
                    end();
                }
            } else if (w && !answered) {
                if (auto *box = qobject_cast<frmBekle *>(w)) {
                    answered = box->requestStop(); // "Vazgeç", once the work has given it its stop
                } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
                    answered = true;
                    dialog->reject();
                }
            } else if (answered && shownWindow({"QMessageBox", "Bilgi"})) {
                end();
            }
        };
    } else {
        return 14;
    }

    int pollsSinceEnd = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ended) {
            // A close waits for the work under a wait box, and that for the
            // question the user was asked over it: the user answers it.
            if (!bySignal && ++pollsSinceEnd % 30 == 0) {
                if (auto *box = qobject_cast<QMessageBox *>(shownWindow({"QMessageBox", "Onay"})))
                    box->button(QMessageBox::No)->click();
            }
            return;
        }
        if (dialogStep) {
            dialogStep();
            return;
        }
        if (which == "importSummary") {
            if (auto *box = qobject_cast<QMessageBox *>(shownWindow({"QMessageBox", "Bilgi"}))) {
                std::printf("summary %s\n", qPrintable(box->text()));
                end();
            }
        } else if ((which == "importWait" || which == "oldImportWait") && wizardRan) {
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
    QTimer byValue;
    byValue.setSingleShot(true);
    QObject::connect(&byValue, &QTimer::timeout, page, open);
    QObject::connect(&listed, &QTimer::timeout, page, [&] {
        if (page->contacts()->rowCount() == 0)
            return;
        listed.stop();
        if (ownerlessFrame)
            byValue.start(0);
        else
            QMetaObject::invokeMethod(page, open, Qt::QueuedConnection);
    });
    listed.start();
    QTimer::singleShot(60000, [] {
        std::printf("stuck\n");
        for (QWidget *w : QApplication::topLevelWidgets()) { // what was open then
            if (!w->isVisible())
                continue;
            const auto *box = qobject_cast<QMessageBox *>(w);
            std::printf("open: %s \"%s\"%s\n", w->metaObject()->className(), qPrintable(w->windowTitle()),
                        box ? qPrintable(QStringLiteral(": ") + box->text()) : "");
        }
        std::fflush(stdout);
        std::_Exit(20);
    });
    const int code = QApplication::exec();
    if (sim) {
        int sent = 0;
        for (const auto &e : sim->log())
            sent += e.service == u"mms" && e.parsed.value(QStringLiteral("operation")).toString() == u"SendMMS";
        std::printf("mms sent %d\n", sent);
    }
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

// One child run on a data folder of its own: five contacts written before it
// starts, the import's file beside them.
struct ChildRun {
    QString which;
    QString end;
    int contactsAfter = 5; // -1: whatever the import got to
    QString expected;      // a line the child says
    QString afterEnd = {}; // a request the child must not make once the end has begun
    std::unique_ptr<TestDatabase> db; // made as the run is prepared: the process's data folder then
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    bool prepare()
    {
        db = std::make_unique<TestDatabase>();
        if (!db->isValid())
            return false;
        for (int i = 0; i < 5; ++i) {
            if (!Sql::exec(db->db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, 'Önce')"),
                           {QStringLiteral("530000000%1").arg(i), QStringLiteral("Kişi %1").arg(i)}))
                return false;
        }
        QFile f(dir.filePath(QStringLiteral("kisiler.csv")));
        if (!f.open(QIODevice::WriteOnly) || f.write(csvOf(rowsOf(which))) < 0)
            return false;
        // The same contacts in the older version's file.
        QList<QVariantList> contacts;
        for (int i = 0; i < importRows; ++i)
            contacts << QVariantList{i + 1, QStringLiteral("532%1").arg(1000000 + i), QStringLiteral("Ad%1").arg(i),
                                     QStringLiteral("Soyad"), QString(), QString(), QString(), QString(), QString(),
                                     QString(), QString()};
        if (!MdbWriter::write(dir.filePath(QStringLiteral("eski.mdb")), MdbWriter::oldVersionTables(contacts, {}, {}),
                              {}))
            return false;
        Db::CloseDatabase();
        return true;
    }
    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVariable),
                   QStringLiteral("%1:%2:%3:%4").arg(which, end, db->folder(), dir.filePath(QStringLiteral("kisiler.csv"))));
        // Qt's own allocations kept to the end are no fault of this test.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(), {});
    }
    // What went wrong with the end, or nothing: a normal end, no heap error,
    // the lock freed, what was written before still there and the file whole.
    QString fault()
    {
        if (!process->waitForFinished(90000))
            return QStringLiteral("did not end");
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        const QString err = QString::fromUtf8(process->readAllStandardError());
        const QString said = out + QStringLiteral("\n--- stderr ---\n") + err.right(3000);
        if (!out.contains(QStringLiteral("ending")))
            return QStringLiteral("never ended: ") + said;
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            return QStringLiteral("exit %1: ").arg(process->exitCode()) + said;
        if (err.contains(QStringLiteral("AddressSanitizer")) || err.contains(QStringLiteral("munmap_chunk"))
            || err.contains(QStringLiteral("free(): invalid")))
            return QStringLiteral("heap error: ") + said;
        if (!out.contains(QStringLiteral("ended 1")))
            return QStringLiteral("no clean end: ") + said;
        if (QFile::exists(QDir(db->folder()).filePath(QStringLiteral("textoria.lock"))))
            return QStringLiteral("lock left behind");
        const QString file = QDir(db->folder()).filePath(QStringLiteral("data.mdb"));
        const int contacts = scalarIn(file, QStringLiteral("SELECT COUNT(*) FROM TelDef")).toInt();
        if (contactsAfter >= 0 ? contacts != contactsAfter : contacts < 5)
            return QStringLiteral("%1 contacts after the end").arg(contacts);
        if (const QString integrity = scalarIn(file, QStringLiteral("PRAGMA integrity_check")); integrity != u"ok")
            return QStringLiteral("integrity: ") + integrity;
        // An import the end cut short is told at the next start with the
        // contacts it wrote; one that came to its end is not told.
        if (which == u"importWait" || which == u"oldImportWait") {
            const int imported = contacts - 5;
            const int told = scalarIn(file, QStringLiteral("SELECT COUNT(*) FROM ImportRun")).toInt();
            const int toldRows = scalarIn(file, QStringLiteral("SELECT COALESCE(MAX(rows), -1) FROM ImportRun")).toInt();
            const int rows = which == u"oldImportWait" ? importRows : rowsOf(which);
            if (told == 0 ? imported != rows : told != 1 || toldRows != imported)
                return QStringLiteral("%1 of %2 contacts in, %3 runs told (%4 rows)")
                    .arg(imported)
                    .arg(rows)
                    .arg(told)
                    .arg(toldRows);
        }
        // No send is left as one that may have gone.
        if (const QString traces = scalarIn(file, QStringLiteral("SELECT COUNT(*) FROM SendTrace")); traces != u"0")
            return QStringLiteral("%1 send traces left").arg(traces);
        if (!expected.isEmpty() && !out.contains(expected))
            return QStringLiteral("not \"%1\": ").arg(expected) + said;
        // Nothing asked of the provider once the end had begun: a request
        // that the end cut off had still left with what was sent.
        if (!afterEnd.isEmpty()) {
            const qsizetype ends = err.indexOf(QStringLiteral("Textoria kapanıyor"));
            if (ends < 0)
                return QStringLiteral("the signal was not heard: ") + said;
            if (err.indexOf(afterEnd, ends) >= 0)
                return QStringLiteral("\"%1\" asked after the end: ").arg(afterEnd) + said;
        }
        return {};
    }
};
} // namespace

class TestEndUnderWindows : public QObject
{
    Q_OBJECT
private slots:
    void endsCleanly_data();
    void endsCleanly();
    void everyDialog();
};

void TestEndUnderWindows::endsCleanly_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("contactsAfter"); // -1: whatever the import got to
    QTest::addColumn<QString>("expected");   // a line the child says
    QTest::addColumn<QString>("afterEnd");   // a request not made once the end has begun
    const int before = 5;
    const struct {
        const char *which;
        int contactsAfter;
    } cases[] = {{"importSummary", before + importRows}, {"importWizard", before}, {"importWait", -1}, {"oldImportWait", -1},
                 {"about", before}, {"contactEditor", before}, {"newGroup", before},
                 {"deleteAllQuestion", before}, {"exportQuestion", before},
                 {"exportFileDialog", before}};
    for (const auto &c : cases) {
        for (const char *end : {"term", "close"})
            QTest::addRow("%s, %s", c.which, end) << QString::fromLatin1(c.which) << QString::fromLatin1(end)
                                                << c.contactsAfter << QString() << QString();
    }
    // Ended by a signal while the send waits for the file: the MMS does not go.
    // The same windows opened by the page's code reached through an object no
    // window owns: while they are open every window's delete waits, and the end
    // still comes at once and deletes them all.
    for (const char *which : {"importSummary", "contactEditor", "exportFileDialog", "deleteAllQuestion"}) {
        const int after = qstrcmp(which, "importSummary") == 0 ? before + importRows : before;
        for (const char *end : {"term", "close"})
            QTest::addRow("ownerless.%s, %s", which, end)
                << QStringLiteral("ownerless.%1").arg(QLatin1String(which)) << QString::fromLatin1(end) << after
                << QString() << QString();
    }
    // An MMS confirmed just before the signal is not asked for at all.
    QTest::newRow("mmsSend, term") << "mmsSend" << "term" << before << "mms sent 0" << "mms/mmsws.asmx";
    QTest::newRow("mmsSend, close") << "mmsSend" << "close" << before << "" << "";
}

void TestEndUnderWindows::endsCleanly()
{
    QFETCH(QString, which);
    QFETCH(QString, end);
    QFETCH(int, contactsAfter);
    QFETCH(QString, expected);
    QFETCH(QString, afterEnd);
    ChildRun run{which, end, contactsAfter, expected, afterEnd};
    QVERIFY(run.prepare());
    run.start();
    const QString fault = run.fault();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Every dialog, box and wait, ended by a signal and by closing the main window
// at each moment. Generated: each run takes every window once with the way and
// the moment drawn from a seed (printed; TEXTORIA_ENDUNDER_SEED replays it);
// TEXTORIA_ENDUNDER_ALL=1 takes every window at every way and moment.
void TestEndUnderWindows::everyDialog()
{
    quint32 seed = QRandomGenerator::global()->generate();
    if (qEnvironmentVariableIsSet("TEXTORIA_ENDUNDER_SEED"))
        seed = qEnvironmentVariable("TEXTORIA_ENDUNDER_SEED").toUInt();
    const bool all = qEnvironmentVariableIntValue("TEXTORIA_ENDUNDER_ALL") != 0;
    qInfo("seed %u (TEXTORIA_ENDUNDER_SEED replays it)", seed);
    QRandomGenerator rng(seed);
    std::vector<std::unique_ptr<ChildRun>> runs;
    const char *const ends[] = {"term", "close"};
    for (const auto &[name, opener] : openers()) {
        for (int e = 0; e < 2; ++e) {
            for (const char *moment : moments) {
                auto run = std::make_unique<ChildRun>();
                run->which = QStringLiteral("dialog.%1.%2").arg(QString::fromLatin1(name), QLatin1String(moment));
                run->end = QString::fromLatin1(ends[e]);
                runs.push_back(std::move(run));
            }
        }
        if (!all) { // one of the six drawn
            auto drawn = std::move(runs.at(runs.size() - 6 + rng.bounded(6)));
            runs.resize(runs.size() - 6);
            runs.push_back(std::move(drawn));
        }
    }
    // A few at a time: each is a whole program.
    const size_t together = 4;
    QStringList faults;
    for (size_t first = 0; first < runs.size(); first += together) {
        const size_t last = std::min(runs.size(), first + together);
        for (size_t i = first; i < last; ++i) {
            QVERIFY(runs[i]->prepare());
            runs[i]->start();
        }
        for (size_t i = first; i < last; ++i) {
            if (const QString fault = runs[i]->fault(); !fault.isEmpty())
                faults << QStringLiteral("seed %1, %2, %3: %4").arg(seed).arg(runs[i]->which, runs[i]->end, fault);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // as textoria's main: the MMS preview's web view
    FramedApplication app(argc, argv);
    if (const QByteArray spec = qgetenv(childVariable); !spec.isEmpty())
        return child(spec);
    TestEndUnderWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endunderwindows.moc"
