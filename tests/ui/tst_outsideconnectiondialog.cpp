/*
 * Checks OutsideConnectionDialog by setting its widgets through form() while a ScriptedPrompt
 * records every message box and supplies queued file paths. Incomplete forms must be refused on
 * accept() with exactly one message, and collect() must then return nothing. A complete PostgreSQL
 * form must yield a connection whose text form leaves out the password, which travels only in the
 * result's own field. The ODBC page must offer a fixed list of driver names, and a screenshot is
 * saved only when TEXTORIA_SHOTS names a folder.
 */
#include "core/platform/prompt.h"
#include "ui/outsideconnectiondialog.h"

#include <QTemporaryDir>
#include <QTest>

using Kind = OutsideConnection::Kind;

class TestOutsideConnectionDialog : public QObject
{
    Q_OBJECT
private slots:
    void refusesIncompleteForms_data();
    void refusesIncompleteForms();
    void describesWithoutPassword();
    void odbcOffersRegisteredNames();
    void screenshot();
};

// Each row pairs a kind, as its combo index, with the one message the empty form of that kind must
// show.
void TestOutsideConnectionDialog::refusesIncompleteForms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("sqliteNoFile") << int(Kind::SQLite) << "Lütfen Veritabanı Dosyasını Seçiniz";
    QTest::newRow("postgresNoDatabase") << int(Kind::PostgreSQL) << "Lütfen Veritabanı Adını Giriniz";
}

void TestOutsideConnectionDialog::refusesIncompleteForms()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    ScriptedPrompt prompt;
    OutsideConnectionDialog dialog(prompt);
    // The combo index is set from the Kind value cast to int, so this relies on the combo's
    // entries following the enum's order.
    dialog.form().cboKind->setCurrentIndex(kind);
    // All fields are still empty here, so accept() must stop at the first missing value instead of
    // closing the dialog.
    dialog.accept();
    QCOMPARE(prompt.texts(), QStringList{shown});
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Besides the message and the dialog result, collect must also give no value for the same
    // incomplete form.
    QVERIFY(!dialog.collect(false).has_value());
}

void TestOutsideConnectionDialog::describesWithoutPassword()
{
    ScriptedPrompt prompt;
    OutsideConnectionDialog dialog(prompt);
    auto &ui = dialog.form();
    ui.cboKind->setCurrentIndex(int(Kind::PostgreSQL));
    QCOMPARE(ui.stkKind->currentWidget(), ui.pagePostgres);
    QCOMPARE(ui.txtPgPassword->echoMode(), QLineEdit::Password);
    ui.txtHost->setText(QStringLiteral("/run/postgresql"));
    ui.spnPort->setValue(5433);
    ui.txtDatabase->setText(QStringLiteral("satis"));
    ui.txtPgUser->setText(QStringLiteral("ali"));
    // The password holds ';' and '}', the characters that separate the text form, so finding it
    // absent from toText() shows it is kept out and not merely hidden by escaping.
    ui.txtPgPassword->setText(QStringLiteral("p;a}ss"));
    const auto r = dialog.collect(true);
    QVERIFY(r.has_value());
    QCOMPARE(r->password, QStringLiteral("p;a}ss"));
    const QString text = r->connection.toText();
    QVERIFY(!text.contains(QStringLiteral("p;a}ss")));
    // The expected text fixes the key order Provider, Host, Port, Database, User, with no Password
    // key.
    QCOMPARE(text, QStringLiteral("Provider=PostgreSQL;Host=/run/postgresql;Port=5433;Database=satis;User=ali"));

    // Browse fills the file from the open dialog; a cancel keeps it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.db"));
    // The file is created empty so that the chosen path exists on disk.
    QFile(file).open(QIODevice::WriteOnly);
    ui.cboKind->setCurrentIndex(int(Kind::SQLite));
    // Only one path is queued, so the first click takes it and the second finds nothing queued,
    // which is the cancel case: the field must still hold the first path.
    prompt.queuePath(file);
    ui.cmdBrowse->click();
    ui.cmdBrowse->click();
    QCOMPARE(ui.txtFile->text(), file);
    QCOMPARE(dialog.collect(true)->connection.toText(), QStringLiteral("Provider=SQLite;File=") + file);
}

void TestOutsideConnectionDialog::odbcOffersRegisteredNames()
{
    ScriptedPrompt prompt;
    OutsideConnectionDialog dialog(prompt);
    auto &ui = dialog.form();
    ui.cboKind->setCurrentIndex(int(Kind::Odbc));
    QVERIFY(ui.cboDriver->findText(QStringLiteral("SQLite3")) >= 0);
    // Names only: what the user picks is looked up by unixODBC, never a path typed in.
    QVERIFY(!ui.cboDriver->isEditable());
    // Choosing the driver option instead of a DSN must leave dsn empty in the collected
    // connection.
    ui.optDriver->setChecked(true);
    ui.cboDriver->setCurrentIndex(ui.cboDriver->findText(QStringLiteral("SQLite3")));
    ui.txtOdbcFile->setText(QStringLiteral("/data/x.db"));
    const auto r = dialog.collect(true);
    QVERIFY(r.has_value());
    QCOMPARE(r->connection.driver, QStringLiteral("SQLite3"));
    QVERIFY(r->connection.dsn.isEmpty());
}

void TestOutsideConnectionDialog::screenshot()
{
    // The shot is saved only when the variable is set, but the dialog is shown and waited on in
    // every run.
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    ScriptedPrompt prompt;
    OutsideConnectionDialog dialog(prompt);
    dialog.form().cboKind->setCurrentIndex(int(Kind::PostgreSQL));
    dialog.form().txtHost->setText(QStringLiteral("/run/postgresql"));
    dialog.form().txtDatabase->setText(QStringLiteral("satis"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!dir.isEmpty())
        QVERIFY(dialog.grab().save(dir + QStringLiteral("/outsideconnectiondialog.png")));
}

QTEST_MAIN(TestOutsideConnectionDialog)
#include "tst_outsideconnectiondialog.moc"
