/*
 * Drives the import wizard's new-group button through the real modal dialogs and checks what ends
 * up in the wizard's group box, the prompts and the Grup table. Each modal dialog blocks its
 * caller, so the test queues zero-delay timers that run inside the next dialog's event loop. The
 * outer timer handles the wizard and the inner one handles the group dialog. The fixture is made
 * fresh before each row and finished after it.
 */
#include "controls/tavxpbutton.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "import/frmverial.h"
#include "phonebook/frmyenigrup.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

// The seams that the program fills for its features, driven through the real dialogs.
class TestShellSeams : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(f.fresh()); }
    void cleanup() { f.finish(); }
    void newGroupFromImportWizard_data();
    void newGroupFromImportWizard();

private:
    ShellFixture f;
};

void TestShellSeams::newGroupFromImportWizard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("prompts");
    // A new name is added and listed after the seeded group. A name that differs from an existing
    // one only in letter case is refused with a prompt, and the list stays as it was.
    QTest::newRow("new-name") << QStringLiteral("Kampanya") << QStringList{"Müşteri", "Kampanya"} << QStringList{};
    QTest::newRow("taken-in-other-case") << QStringLiteral("MÜŞTERİ") << QStringList{"Müşteri"}
                                         << QStringList{"MÜŞTERİ İsminde Bir Grup Zaten Mevcut"};
}

// "Yeni Grup" of the wizard opens the phone book's group dialog in its "ins" state; the
// group it writes is listed in the wizard's group box, which keeps its choice.
void TestShellSeams::newGroupFromImportWizard()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, prompts);
    // One existing group gives the wizard a current choice to keep and gives the case-only
    // duplicate row something to collide with.
    QVERIFY(Sql::exec(f.db->db(), QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Müşteri')")));
    TextoriaApp app(f.ctx);
    QVERIFY(app.context().openNewGroup);

    QStringList seenInWizard;
    // The non-empty marker shows whether the dialog was reached and its name box was read; the
    // check further down expects the box to have opened empty.
    QString nameBoxAtOpen = QStringLiteral("unset");
    bool dialogSeen = false;
    // This runs only once openImportWizard has put up the wizard and entered its modal loop, since
    // that call blocks until the wizard closes.
    QTimer::singleShot(0, this, [&] {
        auto *wizard = qobject_cast<frmVeriAl *>(QApplication::activeModalWidget());
        QVERIFY(wizard);
        // This is queued before cmdYeniGrup is clicked, because that click opens the group dialog
        // modally and does not return until it closes; the callback therefore runs inside the
        // group dialog's loop.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<frmYeniGrup *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialogSeen = true;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("Text1"));
            nameBoxAtOpen = name->text();
            name->setText(typed);
            emit dialog->findChild<TavXpButton *>(QStringLiteral("TavXpButton1"))->Click();
            if (dialog->isVisible()) // refused: the dialog stays until it is cancelled
                emit dialog->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"))->Click();
        });
        // When the click returns, the group dialog has closed, so the combo read next already
        // reflects anything it wrote.
        emit wizard->ui()->cmdYeniGrup->Click();
        for (int i = 0; i < wizard->ui()->DataCombo1->count(); ++i)
            seenInWizard << wizard->ui()->DataCombo1->itemText(i);
        QCOMPARE(wizard->ui()->DataCombo1->currentText(), QStringLiteral("Müşteri"));
        // Cancelling the wizard ends its modal run and lets openImportWizard return, so the checks
        // below can run.
        emit wizard->ui()->cmdVazgec->Click();
    });
    app.context().openImportWizard(nullptr);

    QVERIFY(dialogSeen);
    QCOMPARE(nameBoxAtOpen, QString());
    QCOMPARE(seenInWizard, listed);
    QCOMPARE(f.prompt.texts(), prompts);
    QVERIFY(Db::OpenDatabase());
    const auto stored = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM Grup"));
    QVERIFY(stored);
    // The table holds the seeded group plus one for each accepted name, which is the same count as
    // the wizard listed.
    QCOMPARE(stored->toInt(), listed.size());
}

QTEST_MAIN(TestShellSeams)
#include "tst_shellseams.moc"
