#include "settings/frmayarlar.h"
#include "support/signwaits.h"

#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/inboundsettings.h"
#include "core/db/pellorastatus.h"
#include "core/db/sentjournalfile.h"
#include "core/db/sqlutil.h"
#include "shell/shellfixture.h"
#include "support/fifoguard.h"
#include "settings/databasebackup.h"
#include "ui/folderpicker.h"
#include "ui/pagewrite.h"
#include "ui/waitbox.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <cmath>

// The page as a user meets it: what the load shows, where the buttons lead, and
// that the tabs hand over to the seams of the program.
class TestFrmAyarlar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init();
    void cleanup();

    void loadShowsTheStoredValuesButNoPassword();
    void loadInsertsTheInboundDefaultRow();
    void customFieldsThatCannotBeShown_data();
    void customFieldsThatCannotBeShown();
    void customFieldsSaveAndReset();
    void customFieldsBesideHeldLock_data();
    void customFieldsBesideHeldLock();
    void linkOfTheInteractivePageOpensTheInboundTab();
    void newClientCodeRestartsTheMainWindow();
    void modeSwitchKeepsTheChosenPaths();
    void nothingChosen_data();
    void nothingChosen();
    void chosenPathIsAHeardTabStop_data();
    void chosenPathIsAHeardTabStop();
    void backupAsksThenOpensTheFolder();
    void failedBackupSaysWhyInTurkish();
    void restoreEndsTheProgram();
    void aBackupOlderThanTheSentJournalIsSaidFirst_data();
    void aBackupOlderThanTheSentJournalIsSaidFirst();
    void restoreWaitsForPelloraOffTheGuiThread();
    void guiThreadReachingForTheFileDuringRestore_data();
    void guiThreadReachingForTheFileDuringRestore();
    void restoreBoxCountsMegabytes();
    void failedRestoreKeepsTheProgram();
    void restoreOfNoFile_data();
    void restoreOfNoFile();
    void leavingOpensTheBrowserPage();

private:
    void click(const char *name);
    void restoreFrom(const QString &path);
    // A backup of the live file into `out` to restore, and Pellora running
    // (stood in for by its lock, held in `held`).
    bool backupWithPelloraRunning(const QTemporaryDir &out, std::unique_ptr<ProcessLock> &held);
    frmAyarlar *page() { return m_page.get(); }

    struct Navigator : PageNavigator {
        QStringList calls;
        void AttachForm(const QString &name) override { calls << QStringLiteral("attach ") + name; }
        void DetachForm() override { calls << QStringLiteral("detach"); }
    } m_nav;
    ShellFixture f;
    std::unique_ptr<frmAyarlar> m_page;
    int m_restarts = 0;
    int m_ends = 0;
};

void TestFrmAyarlar::init()
{
    QVERIFY(f.fresh());
    QVERIFY(SaveUserSettings(*f.secrets, QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01"),
                             QStringLiteral("1")));
    QVERIFY(LoadClientConfig(f.state, *f.secrets).isEmpty());
    m_restarts = m_ends = 0;
    m_nav.calls.clear();
    f.ctx.navigator = &m_nav;
    f.ctx.restart = [this] { ++m_restarts; };
    f.ctx.endProgram = [this] { ++m_ends; };
    f.ctx.pelloraProgram = QStringLiteral("/opt/textoria/pellora");
    m_page = std::make_unique<frmAyarlar>(f.ctx);
}

void TestFrmAyarlar::cleanup()
{
    m_page.reset();
    if (f.secrets)
        f.secrets->remove(SecretStore::inboundKey());
    f.finish();
}

// Restore mode, the file chosen, Yes to the question.
void TestFrmAyarlar::restoreFrom(const QString &path)
{
    page()->load();
    page()->form().Option2->click();
    f.prompt.queuePath(path);
    click("TavXpButton7");
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    click("TavXpButton8");
}

bool TestFrmAyarlar::backupWithPelloraRunning(const QTemporaryDir &out, std::unique_ptr<ProcessLock> &held)
{
    QString error;
    if (!DatabaseBackup::backupTo(out.path(), &error) || !PelloraStatus::write(PelloraStatus::Running))
        return false;
    held = PelloraLock::make(f.db->folder());
    return held->tryLock(0);
}

void TestFrmAyarlar::click(const char *name)
{
    auto *button = page()->findChild<TavXpButton *>(QString::fromLatin1(name));
    QVERIFY(button);
    emit button->Click();
}

void TestFrmAyarlar::loadShowsTheStoredValuesButNoPassword()
{
    QVERIFY(InboundSettings::save(Db::DbConnection(), *f.secrets, {true, QStringLiteral("inbox"), QStringLiteral("inbox123")}));
    page()->load();
    auto &ui = page()->form();
    QCOMPARE(ui.Text1->text(), QStringLiteral("demo"));
    QCOMPARE(ui.Text2->text(), QString());
    QVERIFY(!ui.Text2->toolTip().isEmpty());
    QCOMPARE(ui.Text3->text(), QStringLiteral("DEMO01"));
    QVERIFY(ui.Check1->isChecked());
    QCOMPARE(ui.Text4->text(), QStringLiteral("inbox"));
    QCOMPARE(ui.Text5->text(), QString());
    QVERIFY(ui.Check2->isChecked());
    QCOMPARE(ui.SSTab1->currentIndex(), 0);
    QCOMPARE(ui.SSTab1->tabText(1), QStringLiteral("İnteraktif Ayarları    "));
    QCOMPARE(ui.TavXpButton8->Caption(), QStringLiteral("Yedekle"));
    QVERIFY(ui.Option1->isChecked() && ui.TavXpButton6->isEnabled() && !ui.TavXpButton7->isEnabled());
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestFrmAyarlar::loadInsertsTheInboundDefaultRow()
{
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_Settings")));
    f.state.VantrelSaveSet.clear(); // a new record: no error, the box stays clear
    page()->load();
    QVERIFY(!page()->form().Check1->isChecked());
    QVERIFY(!page()->form().Check2->isChecked());
    QCOMPARE(page()->form().Text4->text(), QString());
    const auto rows = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM int_Settings"));
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first(), (Sql::Row{QStringLiteral("0"), QString(), QString(), QStringLiteral("0"), QString()}));
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestFrmAyarlar::customFieldsThatCannotBeShown_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("box");
    QTest::newRow("no-rows") << "DELETE FROM CustomFields" << "Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun";
    QTest::newRow("unknown-type") << "UPDATE CustomFields SET type = 'Para' WHERE name = 'cf02'"
                                  << "Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun";
}

void TestFrmAyarlar::customFieldsThatCannotBeShown()
{
    QFETCH(QString, sql);
    QFETCH(QString, box);
    QVERIFY(InboundSettings::save(Db::DbConnection(), *f.secrets, {true, QStringLiteral("inbox"), QStringLiteral("x")}));
    QVERIFY(Sql::exec(Db::DbConnection(), sql));
    page()->load();
    QCOMPARE(f.prompt.texts(), QStringList{box});
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Uyarı"));
    // The first two tabs are filled all the same.
    QCOMPARE(page()->form().Text1->text(), QStringLiteral("demo"));
    QCOMPARE(page()->form().Text4->text(), QStringLiteral("inbox"));
    // A save then has nothing to compare with and changes nothing.
    f.prompt.clear();
    const auto before = Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM CustomFields"));
    click("TavXpButton2");
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun")});
    QCOMPARE(Sql::rows(Db::DbConnection(), QStringLiteral("SELECT * FROM CustomFields")), before);
}

void TestFrmAyarlar::customFieldsSaveAndReset()
{
    page()->load();
    auto &ui = page()->form();
    QCOMPARE(ui.Text6->text(), QStringLiteral("Özel Tanım1"));
    QCOMPARE(ui.Combo10->currentText(), QStringLiteral("Text"));
    QCOMPARE(ui.Combo1->count(), 3);
    QVERIFY(!ui.Combo1->isEditable());
    ui.Text8->setText(QStringLiteral("Plaka"));
    ui.Combo8->setCurrentText(QStringLiteral("Sayı"));
    f.prompt.queueAnswer(Prompt::Answer::No);
    click("TavXpButton2");
    QCOMPARE(f.prompt.texts().last(), QStringLiteral("Ayarlarınız başarıyla kaydedildi."));
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT caption FROM CustomFields WHERE name = 'cf03'"))
                 ->toString(), QStringLiteral("Plaka"));
    QCOMPARE(Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT type FROM CustomFields WHERE name = 'cf08'"))
                 ->toString(), QStringLiteral("Sayı"));

    f.prompt.clear();
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    f.prompt.queueAnswer(Prompt::Answer::No);
    click("TavXpButton5");
    QCOMPARE(f.prompt.texts().last(), QStringLiteral("Ayarlarınız Başarıyla Kaydedildi"));
    QCOMPARE(ui.Text8->text(), QStringLiteral("Özel Tanım3"));
    QCOMPARE(ui.Combo8->currentText(), QStringLiteral("Text"));
}

void TestFrmAyarlar::customFieldsBesideHeldLock_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("save") << false;
    QTest::newRow("reset") << true;
}

// A save or reset that empties a column while another program holds data.mdb
// past the wait: the questions, then the busy box; nothing written, the boxes
// keep what was typed; the same click once the lock is let go writes it.
void TestFrmAyarlar::customFieldsBesideHeldLock()
{
    QFETCH(bool, reset);
    QVERIFY(Sql::exec(Db::DbConnection(),
                      QStringLiteral("INSERT INTO TelDef (GsmNo, cf03, cf08) VALUES ('5320000001', '34 ABC 1', '7')")));
    page()->load();
    auto &ui = page()->form();
    ui.Text8->setText(QStringLiteral("Plaka"));
    ui.Combo8->setCurrentText(QStringLiteral("Sayı"));
    const auto stored = [] {
        return Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT caption FROM CustomFields WHERE name = 'cf03'"))
                   ->toString()
               + QLatin1Char('/')
               + Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT cf03 || '|' || cf08 FROM TelDef"))->toString();
    };
    const QString question = reset ? QStringLiteral("Başlangıç ayarlarına dönülecektir. Onaylıyor musunuz?")
                                   : QStringLiteral("Değiştirdiğiniz özel tanımlı alanlarda saklanan veriler silinsin mi?");
    const auto run = [&] {
        f.prompt.clear();
        f.prompt.queueAnswer(Prompt::Answer::Yes);
        if (reset)
            f.prompt.queueAnswer(Prompt::Answer::Yes);
        click(reset ? "TavXpButton5" : "TavXpButton2");
    };
    PageWrite::setPatienceMs(300);
    {
        const QString name = QStringLiteral("lock-holder");
        QVERIFY(Db::openConnection(name, Db::databasePath()));
        {
            QSqlDatabase other = QSqlDatabase::database(name, false);
            QVERIFY(Sql::exec(other, QStringLiteral("BEGIN IMMEDIATE")));
            run();
            QVERIFY(Sql::exec(other, QStringLiteral("ROLLBACK")));
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    PageWrite::setPatienceMs(-1);
    QCOMPARE(f.prompt.texts().first(), question);
    QCOMPARE(f.prompt.texts().last(), PageWrite::busyText);
    QCOMPARE(stored(), QStringLiteral("Özel Tanım3/34 ABC 1|7"));
    QCOMPARE(ui.Text8->text(), QStringLiteral("Plaka"));
    QCOMPARE(ui.Combo8->currentText(), QStringLiteral("Sayı"));

    run();
    QCOMPARE(f.prompt.texts().first(), question); // asked again: nothing counted as saved
    QCOMPARE(f.prompt.texts().last(), reset ? QStringLiteral("Ayarlarınız Başarıyla Kaydedildi")
                                            : QStringLiteral("Ayarlarınız başarıyla kaydedildi."));
    QCOMPARE(stored(), reset ? QStringLiteral("Özel Tanım3/|") : QStringLiteral("Plaka/|"));
    QCOMPARE(ui.Text8->text(), reset ? QStringLiteral("Özel Tanım3") : QStringLiteral("Plaka"));
}

void TestFrmAyarlar::linkOfTheInteractivePageOpensTheInboundTab()
{
    f.pages.frmAyarlar.SSTab1 = 1;
    page()->load();
    QCOMPARE(page()->form().SSTab1->currentIndex(), 1);
    QCOMPARE(f.pages.frmAyarlar.SSTab1, 0); // the next visit opens on the first tab
}

void TestFrmAyarlar::newClientCodeRestartsTheMainWindow()
{
    page()->load();
    auto &ui = page()->form();
    ui.Text3->setText(QStringLiteral("İZMİR"));
    ProviderSimulator::Switch s;
    s.service = QStringLiteral("gateway");
    s.kind = QStringLiteral("reply");
    s.param = QStringLiteral("1500\nDEMO\n");
    f.sim.addSwitch(s);
    click("TavXpButton1");
    QCOMPARE(m_restarts, 1);
    QVERIFY(f.state.RestartPending);

    // Same code again: a box, no restart, and the typed password is not left in its box.
    f.prompt.clear();
    ui.Text2->setText(QStringLiteral("demo123"));
    ui.Text3->setText(QStringLiteral("İZMİR"));
    f.sim.addSwitch(s);
    click("TavXpButton1");
    QCOMPARE(m_restarts, 1);
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("İşlem Başarı İle Kaydedildi")});
    QCOMPARE(ui.Text2->text(), QString());
}

void TestFrmAyarlar::modeSwitchKeepsTheChosenPaths()
{
    page()->load();
    auto &ui = page()->form();
    f.prompt.queuePath(f.db->folder());
    click("TavXpButton6");
    QCOMPARE(ui.Text16->text(), QDir::toNativeSeparators(f.db->folder()));
    ui.Option2->click();
    QVERIFY(!ui.TavXpButton6->isEnabled() && ui.TavXpButton7->isEnabled());
    QCOMPARE(ui.TavXpButton8->Caption(), QStringLiteral("Geri Yükle"));
    QCOMPARE(ui.Text16->text(), QDir::toNativeSeparators(f.db->folder()));
    f.prompt.queuePath(QStringLiteral("/yedek/data.mdb"));
    click("TavXpButton7");
    QCOMPARE(ui.Text17->text(), QStringLiteral("/yedek/data.mdb"));
    QCOMPARE(f.prompt.last()->kind, QStringLiteral("open"));
    QVERIFY(f.prompt.last()->text.endsWith(QStringLiteral("|Textoria Veri Dosyası (data.mdb);;Tüm Dosyalar (*)")));
    ui.Option1->click();
    QVERIFY(ui.TavXpButton6->isEnabled() && !ui.TavXpButton7->isEnabled());
    QCOMPARE(ui.TavXpButton8->Caption(), QStringLiteral("Yedekle"));
    QCOMPARE(ui.Text17->text(), QStringLiteral("/yedek/data.mdb"));

    // A cancelled folder choice empties the box.
    click("TavXpButton6");
    QCOMPARE(ui.Text16->text(), QString());
}

void TestFrmAyarlar::nothingChosen_data()
{
    QTest::addColumn<bool>("restoreMode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("backup") << false << "Lütfen yedekleme klasörünü seçiniz." << "Yedekleme";
    QTest::newRow("restore") << true << "Lütfen Textoria veri dosyasını seçiniz." << "Geri Yükleme";
}

void TestFrmAyarlar::nothingChosen()
{
    QFETCH(bool, restoreMode);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QVERIFY(PelloraStatus::write(PelloraStatus::Running));
    page()->load();
    if (restoreMode)
        page()->form().Option2->click();
    click("TavXpButton8");
    QCOMPARE(f.prompt.texts(), QStringList{text});
    QCOMPARE(f.prompt.last()->title, title);
    QCOMPARE(PelloraStatus::read()->toString(), PelloraStatus::Running);
    QCOMPARE(QDir(f.db->folder()).entryList({QStringLiteral("data.mdb*")}, QDir::Files),
             (QStringList{QStringLiteral("data.mdb"), QStringLiteral("data.mdb-shm"), QStringLiteral("data.mdb-wal")}));
    QVERIFY(f.shell.calls.isEmpty());
}

void TestFrmAyarlar::chosenPathIsAHeardTabStop_data()
{
    QTest::addColumn<bool>("restoreMode");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::newRow("backup folder") << false << "Text16" << "TavXpButton6" << "Yedekleme Klasörü";
    QTest::newRow("restore file") << true << "Text17" << "TavXpButton7" << "Textoria veri dosyası";
}

// The folder or file chosen by "Gözat" is read back to a keyboard user: its box
// is a Tab stop (Shift+Tab from its "Gözat" lands there), named by its label
// with the path as its value, and what is typed there changes nothing.
void TestFrmAyarlar::chosenPathIsAHeardTabStop()
{
    QFETCH(bool, restoreMode);
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, label);
    const QString path = QDir::toNativeSeparators(f.db->folder());
    page()->load();
    page()->show();
    page()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page()));
    auto *edit = page()->findChild<QLineEdit *>(box);
    auto *browse = page()->findChild<QWidget *>(button);
    QVERIFY(edit && browse);
    if (restoreMode)
        page()->form().Option2->click();
    edit->setText(path);
    QTabWidget *tabs = page()->form().SSTab1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(edit))
            tabs->setCurrentIndex(i);
    }
    QTRY_VERIFY(browse->isVisible());
    browse->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), browse);
    QTest::keyClick(browse, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), edit);

    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(heard);
    QVERIFY(!heard->state().disabled);
    QVERIFY(heard->state().focusable);
    // The label's text as shown, its closing colon aside.
    QCOMPARE(heard->text(QAccessible::Name).remove(QLatin1Char(':')).simplified(), label);
    QCOMPARE(heard->text(QAccessible::Value), path);

    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), path);
}

void TestFrmAyarlar::backupAsksThenOpensTheFolder()
{
    QTemporaryDir out;
    page()->load();
    f.prompt.queuePath(out.path());
    click("TavXpButton6");
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    click("TavXpButton8");
    QCOMPARE(f.prompt.texts().mid(1),
             (QStringList{QStringLiteral("Yedekleme işlemini başlatmak istiyor musunuz?"),
                          QStringLiteral("Yedekleme işlemi başarıyla tamamlandı. Yedekleme klasörünü açmak istiyor musunuz?")}));
    QVERIFY(QFile::exists(QDir(out.path()).filePath(QStringLiteral("data.mdb"))));
    QCOMPARE(f.shell.calls.size(), 1);
    QCOMPARE(f.shell.calls.first().target, QDir::toNativeSeparators(out.path()));

    // No to the first question copies nothing; No to the last opens nothing.
    QVERIFY(QFile::remove(QDir(out.path()).filePath(QStringLiteral("data.mdb"))));
    f.prompt.queueAnswer(Prompt::Answer::No);
    click("TavXpButton8");
    QVERIFY(!QFile::exists(QDir(out.path()).filePath(QStringLiteral("data.mdb"))));
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    f.prompt.queueAnswer(Prompt::Answer::No);
    click("TavXpButton8");
    QVERIFY(QFile::exists(QDir(out.path()).filePath(QStringLiteral("data.mdb"))));
    QCOMPARE(f.shell.calls.size(), 1);
}

// A folder that cannot take the copy: our words first, then the system's reason.
void TestFrmAyarlar::failedBackupSaysWhyInTurkish()
{
    QTemporaryDir out;
    QFile plain(QDir(out.path()).filePath(QStringLiteral("dosya")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    page()->load();
    // A folder path through a plain file: no user can write there, root included.
    page()->form().Text16->setText(QDir(plain.fileName()).filePath(QStringLiteral("yedek")));
    f.prompt.queueAnswer(Prompt::Answer::Yes);
    click("TavXpButton8");
    const QString lead = QStringLiteral("Yedekleme işlemi yapılamadı.\r\nOluşan Hata : ");
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Yedekleme hatası"));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY2(f.prompt.last()->text.startsWith(lead), qPrintable(f.prompt.last()->text));
    QVERIFY2(f.prompt.last()->text.size() > lead.size() + 3, qPrintable(f.prompt.last()->text)); // the reason
}

void TestFrmAyarlar::restoreEndsTheProgram()
{
    QTemporaryDir out;
    QString error;
    QVERIFY(DatabaseBackup::backupTo(out.path(), &error));
    restoreFrom(QDir(out.path()).filePath(QStringLiteral("data.mdb")));
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Geri yükleme işlemi başarıyla tamamlandı.Değişikliklerin "
                                                   "etkinleşmesi için programı yeniden çalıştırmanız gerekiyor."));
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Textoria"));
    QCOMPARE(m_ends, 1);
    QVERIFY(QFile::exists(f.db->path() + QStringLiteral(".bak")));
}

void TestFrmAyarlar::aBackupOlderThanTheSentJournalIsSaidFirst_data()
{
    QTest::addColumn<QString>("backupNewest"); // the backup's newest send; "" for none
    QTest::addColumn<QString>("forgotten");    // the moment the journal forgot up to; "" for nothing
    QTest::addColumn<bool>("holdsForgotten");  // the backup holds the newest send the journal forgot
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("earlier"); // a backup of an earlier version: its log rows carry no mark (no sendid)
    QTest::newRow("older, answered Hayır") << "2026-03-02 08:00:00" << "2026-03-05 10:00:00" << false << true << false << false;
    QTest::newRow("older, answered Evet") << "2026-03-02 08:00:00" << "2026-03-05 10:00:00" << false << true << true << false;
    QTest::newRow("older, no send in it, Hayır") << "" << "2026-03-05 10:00:00" << false << true << false << false;
    QTest::newRow("the same second") << "2026-03-05 10:00:00" << "2026-03-05 10:00:00" << false << true << false << false;
    QTest::newRow("newer than what it forgot") << "2026-03-06 08:00:00" << "2026-03-05 10:00:00" << false << false << false << false;
    QTest::newRow("holds the send it forgot, a clock behind") << "2026-03-01 08:00:00" << "2026-03-05 10:00:00" << true
                                                              << false << false << false;
    QTest::newRow("nothing forgotten") << "2026-03-02 08:00:00" << "" << false << false << false << false;
    QTest::newRow("an earlier version's backup, older") << "2026-03-02 08:00:00" << "2026-03-05 10:00:00" << false
                                                         << true << false << true;
    QTest::newRow("an earlier version's backup, no send in it") << "" << "2026-03-05 10:00:00" << false << true
                                                                 << false << true;
    QTest::newRow("an earlier version's backup, newer") << "2026-03-06 08:00:00" << "2026-03-05 10:00:00" << false
                                                         << false << false << true;
}

// A backup older than what Pellora's sent journal remembers is said in the
// restore's question, naming up to which day greetings, replies and reminders
// may go again, before anything is copied; "Hayır" leaves the live file as it
// was, "Evet" restores.
void TestFrmAyarlar::aBackupOlderThanTheSentJournalIsSaidFirst()
{
    QFETCH(QString, backupNewest);
    QFETCH(QString, forgotten);
    QFETCH(bool, holdsForgotten);
    QFETCH(bool, warned);
    QFETCH(bool, yes);
    QFETCH(bool, earlier);
    if (!backupNewest.isEmpty())
        QVERIFY(Sql::exec(Db::DbConnection(),
                          QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES "
                                         "('5001', 'Ajanda', 'metin', ?, ?)"),
                          {backupNewest, holdsForgotten ? QStringLiteral("unutulan") : QStringLiteral("b1")}));
    QTemporaryDir out;
    QString error;
    QVERIFY2(DatabaseBackup::backupTo(out.path(), &error), qPrintable(error));
    const QString backup = QDir(out.path()).filePath(QStringLiteral("data.mdb"));
    if (earlier) {
        // As an earlier version left it: its log has no column for a send's mark.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier-backup"));
        old.setDatabaseName(backup);
        QVERIFY(old.open());
        QVERIFY(Sql::exec(old, QStringLiteral("DROP INDEX IF EXISTS GidenMesaj_sendid")));
        QVERIFY(Sql::exec(old, QStringLiteral("ALTER TABLE GidenMesaj DROP COLUMN sendid")));
        old.close();
        old = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("earlier-backup"));
    }
    // Sends after the backup, then the journal's bound forgets up to `forgotten`.
    QVERIFY(Sql::exec(Db::DbConnection(),
                      QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) VALUES "
                                     "('5002', 'Ajanda', 'metin', '2026-03-07 09:00:00', 'sonra')")));
    if (!forgotten.isEmpty()) {
        SentJournalFile::Connection journal(SentJournalFile::fileIn(f.db->folder()), SentJournalFile::Connection::Access::Write);
        QVERIFY2(journal.isOpen(), qPrintable(journal.error()));
        for (const QString &sql : SentJournalFile::schemaStatements())
            QVERIFY(Sql::exec(journal.db(), sql));
        QVERIFY(Sql::exec(journal.db(), QStringLiteral("INSERT INTO meta (key, value) VALUES ('forgotten-moment', ?), "
                                                       "('forgotten-token', 'unutulan')"),
                          {forgotten}));
    }
    Db::CloseDatabase();
    const auto hashOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    };
    const QByteArray live = hashOf(f.db->path());
    const QByteArray chosen = hashOf(backup);
    QVERIFY(!live.isEmpty());

    page()->load();
    page()->form().Option2->click();
    f.prompt.queuePath(backup);
    click("TavXpButton7");
    f.prompt.queueAnswer(yes ? Prompt::Answer::Yes : Prompt::Answer::No);
    click("TavXpButton8");
    const auto asked = std::find_if(f.prompt.shown.cbegin(), f.prompt.shown.cend(), [](const ScriptedPrompt::Shown &s) {
        return s.text.endsWith(QStringLiteral("Geri yükleme işlemini başlatmak istiyor musunuz?"));
    });
    QVERIFY(asked != f.prompt.shown.cend());
    QCOMPARE(asked->buttons, Prompt::Buttons::YesNo);
    QCOMPARE(asked->text.contains(QStringLiteral("daha eski")), warned);
    QCOMPARE(asked->icon, warned ? Prompt::Icon::Warning : Prompt::Icon::Question);
    if (warned) {
        QVERIFY2(asked->text.contains(QStringLiteral("05.03.2026 tarihine kadar gönderilmiş kutlama, cevap ve hatırlatmalar")),
                 qPrintable(asked->text));
        const QString day = QDate::fromString(backupNewest.left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(backupNewest.isEmpty() ? asked->text.contains(QStringLiteral("yedekte hiç gönderim kaydı yok"))
                                        : asked->text.contains(QStringLiteral("(%1)").arg(day)),
                 qPrintable(asked->text));
    }
    QCOMPARE(hashOf(backup), chosen); // the chosen file is only read
    if (!yes) {
        QCOMPARE(f.prompt.shown.size(), qsizetype(asked - f.prompt.shown.cbegin() + 1)); // nothing after it
        QCOMPARE(hashOf(f.db->path()), live);
        QVERIFY(!QFile::exists(f.db->path() + QStringLiteral(".bak")));
        QCOMPARE(m_ends, 0);
    } else {
        QCOMPARE(m_ends, 1);
        QVERIFY(QFile::exists(f.db->path() + QStringLiteral(".bak")));
    }
}

// Pellora ends while the restore waits for it: the wait (and the copies) run
// off the GUI thread, so the window's event loop turns meanwhile, and the
// Pellora stood in for here lets go only from it; then the file is put in place.
void TestFrmAyarlar::restoreWaitsForPelloraOffTheGuiThread()
{
    QTemporaryDir out;
    std::unique_ptr<ProcessLock> held;
    QVERIFY(backupWithPelloraRunning(out, held));
    int turns = 0;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, [&] {
        if (++turns == 10)
            held->unlock();
    });
    tick.start();
    restoreFrom(QDir(out.path()).filePath(QStringLiteral("data.mdb")));
    tick.stop();
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    QCOMPARE(f.prompt.last()->text, QStringLiteral("Geri yükleme işlemi başarıyla tamamlandı.Değişikliklerin "
                                                   "etkinleşmesi için programı yeniden çalıştırmanız gerekiyor."));
    QCOMPARE(m_ends, 1);
    QVERIFY(QFile::exists(f.db->path() + QStringLiteral(".bak")));
}

// While the restore waits for Pellora and puts the file in place, the GUI
// thread's event loop turns: a timer (the held package ids' retry) or a list's
// repaint reaches for data.mdb meanwhile. It is told the file is busy and opens
// nothing, so no connection of this program is left on the file put aside:
// what is written after the restore lands in the restored data.mdb, and no
// "lost file" is reported for a restore that went well.
void TestFrmAyarlar::guiThreadReachingForTheFileDuringRestore_data()
{
    QTest::addColumn<bool>("list");
    QTest::newRow("main connection") << false;
    QTest::newRow("list connection") << true;
}

void TestFrmAyarlar::guiThreadReachingForTheFileDuringRestore()
{
    QFETCH(bool, list);
    QTemporaryDir out;
    std::unique_ptr<ProcessLock> held;
    QVERIFY(backupWithPelloraRunning(out, held));
    int turns = 0;
    int opened = 0;
    int lost = 0;
    Db::setLostFileHandler([&lost](const QString &) { ++lost; });
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, [&] {
        // Before the file is marked as being replaced (the copy and the
        // candidate's check) an open is harmless: the restore closes this
        // thread's connections when it marks the file. What must never open is
        // a connection while the file is being replaced.
        const bool replacing = Db::beingReplaced();
        if ((list ? Db::listConnection().isOpen() : Db::OpenDatabase()) && replacing)
            ++opened;
        if (replacing && ++turns == 10)
            held->unlock();
    });
    tick.start();
    restoreFrom(QDir(out.path()).filePath(QStringLiteral("data.mdb")));
    tick.stop();
    Db::setLostFileHandler({});
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    QCOMPARE(m_ends, 1);
    QCOMPARE(opened, 0);
    QCOMPARE(lost, 0);
    // The program's own connection, used after the restore, writes into the live file.
    QString error;
    QVERIFY(Db::OpenDatabase(&error));
    QVERIFY(Sql::exec(list ? Db::listConnection() : Db::DbConnection(),
                      QStringLiteral("INSERT INTO TelDef (GsmNo) VALUES ('5559990011')"), {}, &error));
    int found = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restore_check_after"));
        db.setDatabaseName(f.db->path());
        if (db.open())
            found = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TelDef WHERE GsmNo = '5559990011'"))
                        .value_or(QVariant(-1))
                        .toInt();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restore_check_after"));
    QCOMPARE(found, 1);
}

// The restore's box counts the KiB of its copies: its figures say MB, never
// records. Looked at while the restore waits for Pellora, its copy done.
void TestFrmAyarlar::restoreBoxCountsMegabytes()
{
    QTemporaryDir out;
    std::unique_ptr<ProcessLock> held;
    QVERIFY(backupWithPelloraRunning(out, held));
    QString title;
    QString speed;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, [&] {
        frmBekle *box = frmBekle::shared();
        if (!box || box->stepText() != QStringLiteral("Pellora'nın kapanması bekleniyor..."))
            return;
        box->tick();
        title = box->windowTitle();
        speed = box->findChild<QLabel *>(QStringLiteral("lblIslemHiz"))->text();
        held->unlock();
    });
    const QString chosen = QDir(out.path()).filePath(QStringLiteral("data.mdb"));
    // The whole of the two copies (the chosen file, the live one put aside).
    const qint64 kib = QFileInfo(chosen).size() / 1024 + QFileInfo(f.db->path()).size() / 1024;
    tick.start();
    restoreFrom(chosen);
    tick.stop();
    QCOMPARE(m_ends, 1);
    const auto shown = QRegularExpression(QStringLiteral("^\\d+/(\\d+) MB \\(%\\d+\\)$")).match(title);
    QVERIFY2(shown.hasMatch(), qPrintable(title));
    QCOMPARE(shown.captured(1).toLongLong(), qint64(std::nearbyint(double(kib) / 1024)));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ MB/saniye$")).match(speed).hasMatch(), qPrintable(speed));
}

void TestFrmAyarlar::failedRestoreKeepsTheProgram()
{
    QTemporaryDir out;
    QString error;
    QVERIFY(DatabaseBackup::backupTo(out.path(), &error));
    QVERIFY(PelloraStatus::write(PelloraStatus::Running));
    const auto held = PelloraLock::make(f.db->folder()); // a Pellora that does not end
    QVERIFY(held->tryLock(0));
    restoreFrom(QDir(out.path()).filePath(QStringLiteral("data.mdb")));
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Geri yükleme hatası"));
    QVERIFY2(f.prompt.last()->text.startsWith(QStringLiteral("Geri yükleme işlemi yapılamadı.\r\nOluşan Hata : Pellora")),
             qPrintable(f.prompt.last()->text));
    QCOMPARE(f.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(m_ends, 0);
    QCOMPARE(PelloraStatus::read()->toString(), PelloraStatus::Running);
    QCOMPARE(f.shell.calls.size(), 1);
    QCOMPARE(f.shell.calls.first().kind, QStringLiteral("program"));
    QCOMPARE(f.shell.calls.first().target, QStringLiteral("/opt/textoria/pellora"));
}

// A restore from a named pipe called data.mdb (a file dialog takes any name
// typed) or from a folder: the header check refuses it at once in words that
// name it; the live file stays and the program goes on.
void TestFrmAyarlar::restoreOfNoFile_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("words");
    QTest::newRow("pipe") << true << "adlandırılmış bir boru";
    QTest::newRow("folder") << false << "bir klasör";
}

void TestFrmAyarlar::restoreOfNoFile()
{
    QFETCH(bool, pipe);
    QFETCH(QString, words);
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QStringLiteral("data.mdb"));
    bool made = false;
    const std::unique_ptr<FifoGuard> fifo = makePipeOrFolder(path, pipe, &made);
    QVERIFY(made);
    restoreFrom(path);
    if (fifo)
        QVERIFY2(!fifo->fired(), "the restore waited on the pipe");
    QCOMPARE(f.prompt.last()->title, QStringLiteral("Geri yükleme hatası"));
    const QString lead = QStringLiteral("Geri yükleme işlemi yapılamadı.\r\nOluşan Hata : \"") + path + u'"';
    QVERIFY2(f.prompt.last()->text.startsWith(lead), qPrintable(f.prompt.last()->text));
    QVERIFY2(f.prompt.last()->text.contains(words), qPrintable(f.prompt.last()->text));
    QCOMPARE(m_ends, 0);
    // Refused before anything was staged or the live file was put aside.
    QVERIFY(!QFile::exists(f.db->path() + QStringLiteral(".restore")));
    QVERIFY(!QFile::exists(f.db->path() + QStringLiteral(".bak")));
}

void TestFrmAyarlar::leavingOpensTheBrowserPage()
{
    page()->load();
    click("TavXpButton9");
    QCOMPARE(m_nav.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmBrowser")}));
    m_nav.calls.clear();
    click("TavXpButton4");
    QCOMPARE(m_nav.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("attach frmBrowser")}));
}

QTEST_MAIN(TestFrmAyarlar)
#include "tst_frmayarlar.moc"
