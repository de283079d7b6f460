#include "core/db/database.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "phonebook/frmyenigrup.h"
#include "phonebooktest.h"

#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

// The group dialog's "Kaydet" clicked twice, or Enter pressed twice, on a real X
// server while the save waits for a lock another program holds: the second one
// is held back while the save runs and finds the dialog closed, so the group is
// made once and no second save says its name is taken.
class TestGroupSaveClicks : public PhonebookTest
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpContext()); }
    void cleanup() { tearDownContext(); }
    void twiceWhileWriting_data();
    void twiceWhileWriting();
};

void TestGroupSaveClicks::twiceWhileWriting_data()
{
    QTest::addColumn<bool>("keys");
    QTest::newRow("double-click") << false;
    QTest::newRow("enter-twice") << true;
}

void TestGroupSaveClicks::twiceWhileWriting()
{
    QFETCH(bool, keys);
    const QString name = QStringLiteral("Müşteriler");
    frmYeniGrup dialog(m_app.ctx);
    dialog.SetGrupUpdInsState("ins", QString(), -1);
    auto *field = dialog.findChild<QLineEdit *>("Text1");
    field->setText(name);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 60000);
    field->setFocus();
    const QString holder = QStringLiteral("other-program");
    QVERIFY(Db::openConnection(holder, Db::databasePath()));
    {
        // Another program holds the write lock until both clicks (or keys) are sent.
        QSqlDatabase other = QSqlDatabase::database(holder, false);
        QVERIFY(Sql::exec(other, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(Sql::exec(other, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Başka program')")));
        auto *button = dialog.findChild<QWidget *>("TavXpButton1");
        const QPoint at = button->mapToGlobal(button->rect().center());
        QProcess xdo;
        connect(&xdo, &QProcess::finished, &dialog, [&] { Sql::exec(other, QStringLiteral("COMMIT")); });
        if (keys)
            xdo.start("xdotool", {"key", "--delay", "100", "Return", "Return"});
        else
            xdo.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                                  "2", "--delay", "100", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isHidden(), 60000);
        QCOMPARE(xdo.exitCode(), 0);
        // What was held back reaches the closed dialog.
        QTest::qWait(500);
    }
    QSqlDatabase::removeDatabase(holder);
    QCOMPARE(Sql::scalar(Db::listConnection(), QStringLiteral("SELECT count(*) FROM Grup WHERE Grup=?"), {name})->toInt(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY2(m_app.prompt.shown.isEmpty(), qPrintable(m_app.prompt.texts().join(u'|')));
}

QTEST_MAIN(TestGroupSaveClicks)
#include "tst_groupsaveclicks.moc"
