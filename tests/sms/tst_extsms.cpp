/*
 * Tests the outside-database SMS page by driving it the way a user would. Each test builds an
 * ExtRig, which attaches the page and answers its connection dialog from a queue, then emits Click
 * on the page's TavXpButtons. It then checks the prompts the rig recorded, the combos, lists and
 * grids, the saved-connection grid and secret store, and the rows that reach the frmSMSfinal
 * result page. Sources come from OutsideSources: a new SQLite file for each sqlite() call, or its
 * PostgreSQL and ODBC sources. Order matters inside a test: a connection comes before "İleri"
 * (TavXpButton3) reads a table, and that read comes before any condition, filter or send click.
 */
#include "core/platform/secretstore.h"
#include "sms/frmextsms.h"
#include "sms/frmsmsfinal.h"
#include "smstestrig.h"
#include "support/outsidesources.h"
#include "ui/placeholdermenu.h"

#include <QDir>
#include <QStyledItemDelegate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = OutsideConnection::Kind;

namespace {
// The one message several tests expect for every failed connection: a missing file, a wrong
// password, and "İleri" pressed with no connection or with no table chosen.
const QString CannotConnect = QStringLiteral("Database Bağlantısı Oluşturulamıyor.");

// Emits the signal instead of sending mouse events, so the page's handler runs before the call
// returns and the very next check sees its whole effect.
void click(TavXpButton *b)
{
    emit b->Click();
}

// Every item text in order, so a combo's list can be compared whole with one QCOMPARE.
QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Index of the item whose data equals `key`, or -1; tables whose texts look alike are picked by
// this key instead of by their text.
int itemWithData(const QComboBox *c, const QString &key)
{
    return c->findData(key);
}

// Row texts of the list in order, used to compare the condition lines whole.
QStringList lines(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// The rig with a secret store and the outside-source page attached, its
// connection dialog answering from a queue (an empty entry cancels).
struct ExtRig : SmsRig {
    // File-backed store in the rig database's folder; the constructor points ctx.secrets at it
    // before the first attach, so the page has it from the start.
    SecretStore secrets{db.folder(), SecretStore::Backend::File};
    // Consumed front first, one entry per dialog; a std::nullopt entry or an empty queue makes the
    // asker report a cancel.
    QList<std::optional<OutsideConnectionDialog::Result>> answers;
    // Counts asker calls, so a test can tell whether a click opened the dialog at all.
    int dialogs = 0;
    // Starts true and is only overwritten inside the asker; createListsAndCancels expects false,
    // meaning host and page were both disabled while the dialog was up.
    bool mainEnabledDuringDialog = true;

    ExtRig()
    {
        // Set before attach() so the page attached there already finds the store in the context.
        ctx.secrets = &secrets;
        attach();
    }
    // Called again by tests to get the page as on opening; the asker must be set again because it
    // is installed on whatever page() returns after AttachForm.
    void attach()
    {
        nav.AttachForm(frmExtSMS::Name);
        page()->setConnectionAsker([this](QWidget *) -> std::optional<OutsideConnectionDialog::Result> {
            ++dialogs;
            // Read inside the asker, that is while the page waits on its dialog, so it records the
            // enabled state at exactly that moment.
            mainEnabledDuringDialog = host.isEnabled() || page()->isEnabled();
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
    // Looked up through SmsRig::page on every call rather than kept, so it follows the page that a
    // later attach() switched to.
    frmExtSMS *page() const { return SmsRig::page<frmExtSMS>(); }
    const Ui::frmExtSMS &ui() const { return page()->form(); }
    // Queues exactly one answer before clicking, so two calls in a row each consume their own; the
    // second can replace the first connection, as failedListKeepsTheOldOne does.
    void connectTo(const OutsideSources::Source &s)
    {
        answers.append(OutsideConnectionDialog::Result{s.connection, s.password});
        click(ui().TavXpButton5);
    }
    // Fills the condition fields and presses TavXpButton6 to add the line; Option4 marks the value
    // as a number, Option3 as text.
    void addCondition(const QString &column, const QString &op, const QString &value, bool number)
    {
        auto &u = page()->form();
        u.Combo3->setCurrentText(column);
        // findText gives -1 when no item has that text, which clears the column choice;
        // conditionChecks also sets -1 beforehand for its empty-column row.
        u.Combo3->setCurrentIndex(u.Combo3->findText(column));
        u.Combo4->setCurrentIndex(u.Combo4->findText(op));
        u.Text3->setText(value);
        (number ? u.Option4 : u.Option3)->setChecked(true);
        click(u.TavXpButton6);
    }
};
} // namespace

class TestExtSms : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void createListsAndCancels();
    void failedListKeepsTheOldOne();
    void saveUseDelete_data();
    void saveUseDelete();
    void savedPasswordMissingIsAsked();
    void savedTableGoneTakesTheFirst();
    void tabOneOnlyAfterNext();
    void conditionChecks_data();
    void conditionChecks();
    void filterAndDrop();
    void refusedConditionKeepsTheLinesBefore();
    void fill_data();
    void fill();
    void nothingToSend();
    void gridShowsPlainValues();
    void screenshots();
    void awkwardNamesSendFromTheChosenColumnAndTable();
    void postgresNumbersGoAsWritten();
    void savedTablesKeepSchemaAndName();

private:
    OutsideSources::Source sqlite();
    // Holds every SQLite file the tests make and is removed with the test object.
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Numbers each file anew (s1.db, s2.db, ...) so no two tests share a SQLite source; saveUseDelete
// draws its own file name from the same counter.
OutsideSources::Source TestExtSms::sqlite()
{
    return OutsideSources::sqlite(QDir(m_dir.path()).filePath(QStringLiteral("s%1.db").arg(++m_files)));
}

// Runs before every test function, so any secret store chosen from the environment uses files,
// like the rig's own store.
void TestExtSms::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
}

void TestExtSms::createListsAndCancels()
{
    ExtRig rig;
    const auto src = sqlite();
    QVERIFY2(src.ok(), qPrintable(src.error));
    // Before any connection the second tab is closed and Option1 is the checked choice.
    QVERIFY(!rig.ui().SSTab1->isTabEnabled(1));
    QVERIFY(rig.ui().Option1->isChecked());
    rig.connectTo(src);
    QCOMPARE(rig.dialogs, 1);
    // The dialog ran with the window disabled, and both are enabled again once it returns.
    QVERIFY(!rig.mainEnabledDuringDialog);
    QVERIFY(rig.host.isEnabled() && rig.page()->isEnabled());
    QCOMPARE(rig.ui().Text1->toPlainText(), src.connection.toText());
    // Option1 lists only "Kisiler"; Option2 widens the same connection to four entries, sqlite's
    // own tables among them, in the order the source gives.
    QCOMPARE(items(rig.ui().Combo1), QStringList{QStringLiteral("Kisiler")});
    QCOMPARE(rig.ui().Combo1->currentIndex(), 0);

    rig.ui().Option2->click();
    QCOMPARE(items(rig.ui().Combo1),
             (QStringList{"Kisiler", "sqlite_sequence", "Gencler", "sqlite_master"}));
    rig.ui().Option1->click();
    QCOMPARE(items(rig.ui().Combo1), QStringList{QStringLiteral("Kisiler")});

    // Cancelled: the connection and the list are gone.
    click(rig.ui().TavXpButton5);
    QVERIFY(rig.ui().Text1->toPlainText().isEmpty());
    QCOMPARE(rig.ui().Combo1->count(), 0);
    QVERIFY(rig.host.isEnabled() && rig.page()->isEnabled());
    QVERIFY(rig.prompt.shown.isEmpty());
}

// A second connection to a file that does not exist fails with a critical "Uyarı" prompt while the
// list from the first connection stays in the combo.
void TestExtSms::failedListKeepsTheOldOne()
{
    ExtRig rig;
    const auto src = sqlite();
    rig.connectTo(src);
    OutsideSources::Source gone = src;
    gone.connection.file += QStringLiteral(".missing");
    rig.connectTo(gone);
    QCOMPARE(rig.prompt.texts(), QStringList{CannotConnect});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Uyarı"));
    QCOMPARE(items(rig.ui().Combo1), QStringList{QStringLiteral("Kisiler")});
    QVERIFY(rig.host.isEnabled() && rig.page()->isEnabled());
}

void TestExtSms::saveUseDelete_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
    QTest::newRow("odbc") << "odbc";
}

void TestExtSms::saveUseDelete()
{
    QFETCH(QString, driver);
    // Only the sqlite and odbc rows use this file; the postgresql row ignores it.
    const QString file = QDir(m_dir.path()).filePath(QStringLiteral("s%1.db").arg(++m_files));
    const auto src = driver == QLatin1String("sqlite") ? OutsideSources::sqlite(file)
        : driver == QLatin1String("odbc")              ? OutsideSources::odbc(file)
                                                       : OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    ExtRig rig;
    // The two checks before anything is asked.
    click(rig.ui().TavXpButton4);
    QCOMPARE(rig.prompt.texts(), QStringList{"Lütfen Önce Bir Database Bağlantısı Oluşturunuz"});
    rig.prompt.clear();

    rig.connectTo(src);
    QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
    // Cancelled description: nothing saved, nothing said.
    click(rig.ui().TavXpButton4);
    QCOMPARE(rig.prompt.shown.size(), 1);
    QCOMPARE(rig.prompt.last()->kind, QStringLiteral("input"));
    QCOMPARE(rig.prompt.last()->text, QStringLiteral("Lütfen Açıklama Giriniz|"));
    QCOMPARE(rig.prompt.last()->title, QStringLiteral("Veri Girişi"));
    QCOMPARE(rig.page()->form().DataGrid1->model()->rowCount(), 0);

    // Three descriptions in non-sorted order, one with apostrophes; after each save
    // currentSavedRow points at the new row, which must show the description exactly as typed.
    for (const QString &ack : {QStringLiteral("zeta"), QStringLiteral("O'Brien'ın verisi"), QStringLiteral("alfa")}) {
        rig.prompt.clear();
        rig.prompt.queueText(ack);
        click(rig.ui().TavXpButton4);
        QCOMPARE(rig.prompt.texts().last(), QStringLiteral("Bağlantı Başarı İle Kaydedildi"));
        const int row = rig.page()->currentSavedRow();
        QCOMPARE(rig.ui().DataGrid1->model()->index(row, 1).data().toString(), ack);
    }
    QCOMPARE(rig.ui().DataGrid1->model()->rowCount(), 3);
    // The grid is sorted by description, so "alfa" is row 0 whatever order the saves came in;
    // column 2 stays hidden.
    QCOMPARE(rig.ui().DataGrid1->model()->index(0, 1).data().toString(), QStringLiteral("alfa"));
    QCOMPARE(rig.ui().DataGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Açıklama"));
    QVERIFY(rig.ui().DataGrid1->isColumnHidden(2));

    // The password is nowhere in data.mdb nor its journal.
    if (!src.password.isEmpty()) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile f(rig.db.path() + suffix);
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(src.password.toUtf8()), qPrintable(suffix));
        }
    }

    // A fresh page: nothing current; "Kullan" brings the saved one back with "Göster".
    rig.attach();
    QVERIFY(rig.ui().Text1->toPlainText().isEmpty());
    // Each of the three saved rows holds the same connection, so any row works for "Kullan"
    // (TavXpButton1).
    rig.ui().DataGrid1->selectRow(1);
    rig.prompt.clear();
    click(rig.ui().TavXpButton1);
    QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
    // Using a saved connection checks Option2 (every table listed, "Gencler" among them) and
    // chooses "Kisiler".
    QVERIFY(rig.ui().Option2->isChecked());
    QCOMPARE(rig.ui().Text1->toPlainText(), src.connection.toText());
    QVERIFY(items(rig.ui().Combo1).contains(QStringLiteral("Gencler")));
    QCOMPARE(rig.ui().Combo1->currentText(), QStringLiteral("Kisiler"));
    click(rig.ui().TavXpButton3);
    QVERIFY(rig.ui().SSTab1->isTabEnabled(1));
    QCOMPARE(rig.page()->records().recordCount(), OutsideSources::sampleRowCount());

    // Delete: No keeps it, Yes removes the row and its password.
    rig.ui().SSTab1->setCurrentIndex(0);
    rig.ui().DataGrid1->selectRow(1);
    rig.prompt.clear();
    // "No" is queued for the first delete click, so nothing is removed and the grid keeps its
    // three rows.
    rig.prompt.queueAnswer(Prompt::Answer::No);
    click(rig.ui().TavXpButton2);
    QCOMPARE(rig.prompt.texts(), QStringList{"Kayıtlı Bağlantıyı Silmek İstediğinizden Eminmisiniz"});
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Question);
    QCOMPARE(rig.prompt.last()->buttons, Prompt::Buttons::YesNo);
    QCOMPARE(rig.ui().DataGrid1->model()->rowCount(), 3);
    // Description and id are taken before the delete so the test can check afterwards that both
    // the row and its secret are gone.
    const QString ackGone = rig.ui().DataGrid1->model()->index(1, 1).data().toString();
    const qint64 idGone = rig.ui().DataGrid1->model()->index(1, 0).data().toLongLong();
    // No answer is queued for this click, and the test expects the row to be deleted.
    click(rig.ui().TavXpButton2);
    QCOMPARE(rig.ui().DataGrid1->model()->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        QVERIFY(rig.ui().DataGrid1->model()->index(r, 1).data().toString() != ackGone);
    QVERIFY(rig.secrets.read(SavedConnections::secretKey(idGone)).isEmpty());
    // A new attach reads the saved list again and still finds two rows.
    rig.attach();
    QCOMPARE(rig.ui().DataGrid1->model()->rowCount(), 2);
}

void TestExtSms::savedPasswordMissingIsAsked()
{
    const auto src = OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    ExtRig rig;
    rig.connectTo(src);
    rig.prompt.queueText(QStringLiteral("pg"));
    click(rig.ui().TavXpButton4);
    const qint64 id = rig.ui().DataGrid1->model()->index(0, 0).data().toLongLong();
    // The password went to the secret store under the row's id; removing it sets up a saved row
    // whose password is missing.
    QCOMPARE(rig.secrets.read(SavedConnections::secretKey(id)), src.password);
    rig.secrets.remove(SavedConnections::secretKey(id));

    // Asked for, masked; a wrong one gives the Part's message and keeps the page usable.
    rig.attach();
    rig.ui().DataGrid1->selectRow(0);
    rig.prompt.clear();
    // The wrong password makes two prompts: the masked password input, then CannotConnect, with no
    // table listed.
    rig.prompt.queueText(src.password + QStringLiteral("x"));
    click(rig.ui().TavXpButton1);
    QCOMPARE(rig.prompt.shown.size(), 2);
    QCOMPARE(rig.prompt.shown.at(0).kind, QStringLiteral("password"));
    QCOMPARE(rig.prompt.shown.at(1).text, CannotConnect);
    QCOMPARE(rig.ui().Combo1->count(), 0);
    QVERIFY(rig.host.isEnabled() && rig.page()->isEnabled());

    rig.prompt.clear();
    // With the right password the only prompt is the password input, and "Kisiler" is chosen.
    rig.prompt.queueText(src.password);
    click(rig.ui().TavXpButton1);
    QCOMPARE(rig.prompt.shown.size(), 1);
    QCOMPARE(rig.ui().Combo1->currentText(), QStringLiteral("Kisiler"));
}

void TestExtSms::savedTableGoneTakesTheFirst()
{
    ExtRig rig;
    const auto src = sqlite();
    QVERIFY(OutsideSources::exec(src, {QStringLiteral("CREATE TABLE Zaman (x TEXT)")}));
    rig.connectTo(src);
    rig.ui().Combo1->setCurrentIndex(rig.ui().Combo1->findText(QStringLiteral("Zaman")));
    rig.prompt.queueText(QStringLiteral("kayıt"));
    click(rig.ui().TavXpButton4);
    // Column 3 of the saved grid holds the chosen table, "Zaman", which is then dropped from the
    // source.
    QCOMPARE(rig.ui().DataGrid1->model()->index(0, 3).data().toString(), QStringLiteral("Zaman"));
    QVERIFY(OutsideSources::exec(src, {QStringLiteral("DROP TABLE Zaman")}));
    rig.attach();
    rig.ui().DataGrid1->selectRow(0);
    click(rig.ui().TavXpButton1);
    // Using the saved row whose table is gone falls back to index 0, "Kisiler", with no prompt
    // checked here.
    QCOMPARE(rig.ui().Combo1->currentIndex(), 0);
    QCOMPARE(rig.ui().Combo1->currentText(), QStringLiteral("Kisiler"));
}

void TestExtSms::tabOneOnlyAfterNext()
{
    ExtRig rig;
    // Without a connection: the Part's message, tab 1 stays closed.
    click(rig.ui().TavXpButton3);
    QCOMPARE(rig.prompt.texts(), QStringList{CannotConnect});
    QVERIFY(!rig.ui().SSTab1->isTabEnabled(1));

    const auto src = sqlite();
    rig.connectTo(src);
    click(rig.ui().TavXpButton3);
    QCOMPARE(rig.ui().SSTab1->currentIndex(), 1);
    // The sample table's columns in order; Combo3 (condition column), Combo5 (number column) and
    // the placeholder menu list them alike, and Combo5 starts on "id".
    const QStringList columns{"id", "Ad", "Cep No", "Yas", "Buyuk", "Tutar"};
    QCOMPARE(items(rig.ui().Combo3), columns);
    QCOMPARE(items(rig.ui().Combo5), columns);
    QCOMPARE(rig.ui().Combo5->currentText(), QStringLiteral("id"));
    QVERIFY(rig.ui().Option3->isChecked());
    QCOMPARE(frmPop::instance().items(), columns);
    QCOMPARE(rig.ui().DataGrid2->model()->rowCount(), OutsideSources::sampleRowCount());

    rig.addCondition(QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("A*"), false);
    rig.ui().Text2->setText(QStringLiteral("Merhaba"));
    // Option4 is checked and tab 0 shown; leaving tab 1 closes it again.
    rig.ui().Option4->setChecked(true);
    rig.ui().SSTab1->setCurrentIndex(0);
    QVERIFY(!rig.ui().SSTab1->isTabEnabled(1));
    // Back through "İleri ->": read anew without a filter; lines and text stay.
    click(rig.ui().TavXpButton3);
    QVERIFY(rig.ui().SSTab1->isTabEnabled(1));
    // The new read sets Option3 back while keeping the condition line and the message text, and
    // loads every row because no filter is applied.
    QVERIFY(rig.ui().Option3->isChecked());
    QCOMPARE(lines(rig.ui().List1), QStringList{"Ad like 'A*'"});
    QCOMPARE(rig.ui().Text2->text(), QStringLiteral("Merhaba"));
    QCOMPARE(rig.page()->records().recordCount(), OutsideSources::sampleRowCount());
}

void TestExtSms::conditionChecks_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("number");
    QTest::addColumn<QString>("shown"); // the message, or the line added
    // The first four rows are refused with their message; the last three are accepted and show the
    // line: text values quoted as typed, the apostrophe left single, numbers bare.
    QTest::newRow("noField") << "" << "=" << "x" << false << "Alan Adı Seçiniz";
    QTest::newRow("noOperator") << "Ad" << "" << "x" << false << "Operatör Seçiniz";
    QTest::newRow("noValue") << "Ad" << "=" << "" << false << "Lütfen Değer Giriniz";
    QTest::newRow("letterNumber") << "Yas" << ">=" << "18a" << true << "Sayı Alanı İçin Lütfen Geçerli Bir Sayı Giriniz";
    QTest::newRow("textLine") << "Ad" << "like" << "A*" << false << "Ad like 'A*'";
    QTest::newRow("numberLine") << "Yas" << ">=" << "18" << true << "Yas >= 18";
    QTest::newRow("apostropheLine") << "Ad" << "=" << "O'Brien" << false << "Ad = 'O'Brien'";
}

void TestExtSms::conditionChecks()
{
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(bool, number);
    QFETCH(QString, shown);
    ExtRig rig;
    rig.connectTo(sqlite());
    click(rig.ui().TavXpButton3);
    if (column.isEmpty())
        rig.ui().Combo3->setCurrentIndex(-1);
    rig.addCondition(column, op, value, number);
    // An accepted line starts with its column and a space, e.g. "textLine": "Ad like 'A*'" starts
    // with "Ad "; "noValue" is refused because "Lütfen Değer Giriniz" does not, and "noField" is
    // refused by its empty column.
    const bool refused = !shown.startsWith(column + QLatin1Char(' ' )) || column.isEmpty();
    if (refused) {
        QCOMPARE(rig.prompt.texts().last(), shown);
        // Each refusal is an Information prompt and adds no line.
        QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
        QCOMPARE(rig.ui().List1->count(), 0);
    } else {
        QVERIFY(rig.prompt.shown.isEmpty());
        QCOMPARE(lines(rig.ui().List1), QStringList{shown});
        rig.ui().List1->setCurrentRow(0);
        // With the line selected, TavXpButton7 removes it from the list and from the page's
        // conditions.
        click(rig.ui().TavXpButton7);
        QCOMPARE(rig.ui().List1->count(), 0);
        QVERIFY(rig.page()->conditions().isEmpty());
    }
}

void TestExtSms::filterAndDrop()
{
    ExtRig rig;
    rig.connectTo(sqlite());
    click(rig.ui().TavXpButton3);
    // TavXpButton8 filters; with no lines it keeps all 7 sample rows.
    click(rig.ui().TavXpButton8); // no lines: every row
    QCOMPARE(rig.page()->records().recordCount(), 7);
    rig.addCondition(QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("A*"), false);
    rig.addCondition(QStringLiteral("Yas"), QStringLiteral(">="), QStringLiteral("18"), true);
    click(rig.ui().TavXpButton8);
    QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
    QCOMPARE(rig.ui().DataGrid2->model()->rowCount(), 2);
    // TavXpButton9 drops the filter: all 7 rows come back while both lines stay listed.
    click(rig.ui().TavXpButton9);
    QCOMPARE(rig.ui().DataGrid2->model()->rowCount(), 7);
    QCOMPARE(lines(rig.ui().List1), (QStringList{"Ad like 'A*'", "Yas >= 18"}));
    // Removing nothing selected does nothing.
    rig.ui().List1->clearSelection();
    // With no selection and no current row, TavXpButton7 leaves both lines in place.
    rig.ui().List1->setCurrentRow(-1);
    click(rig.ui().TavXpButton7);
    QCOMPARE(rig.ui().List1->count(), 2);
}

void TestExtSms::refusedConditionKeepsTheLinesBefore()
{
    const auto src = OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    ExtRig rig;
    rig.connectTo(src);
    click(rig.ui().TavXpButton3);
    rig.addCondition(QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("A*"), false);
    // "abc" is added as a text value for the integer column "Yas", so the page accepts the line
    // and only PostgreSQL refuses it when the filter runs.
    rig.addCondition(QStringLiteral("Yas"), QStringLiteral("="), QStringLiteral("abc"), false);
    rig.addCondition(QStringLiteral("Yas"), QStringLiteral(">="), QStringLiteral("18"), true);
    click(rig.ui().TavXpButton8);
    QCOMPARE(rig.prompt.shown.size(), 1);
    QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Critical);
    // The server's own error is shown, checked by its word "integer", and the page then holds 3
    // rows.
    QVERIFY2(rig.prompt.last()->text.contains(QStringLiteral("integer")), qPrintable(rig.prompt.last()->text));
    QCOMPARE(rig.page()->records().recordCount(), 3); // Ahmet, ayşe, Ali
}

void TestExtSms::fill_data()
{
    QTest::addColumn<QString>("numberColumn");
    QTest::addColumn<QStringList>("expected"); // number|text
    QTest::addColumn<int>("skipped");
    // The placeholders differ in case from the columns ("ad", "YAS"), and "Yok" names no column,
    // so it adds nothing: row Ahmet gives "Sn Ahmet (30) 5321234567".
    const QString text = QStringLiteral("Sn [##ad##] [##Yok##]([##YAS##]) [##Tutar##]");
    // Sent plus skipped is always 7, the sample's row count: 4 + 3 here, 4 + 3 for Buyuk, 2 + 5
    // for Tutar.
    QTest::newRow("textColumn") << "Cep No"
                                << QStringList{"5321234567|Sn Ahmet (30) 5321234567", "5327654321|Sn ayşe (17) 12.5",
                                               "5441112233|Sn O'Brien (45) 5440000000",
                                               "5551234567|Sn 100%_done (18) 0.25"}
                                << 3;
    // As a number column, Buyuk's 905327654321 goes out as 5327654321, while its "123" and empty
    // cells are among the skipped rows.
    QTest::newRow("bigintColumn") << "Buyuk"
                                  << QStringList{"5321234567|Sn Ahmet (30) 5321234567", "5327654321|Sn ayşe (17) 12.5",
                                                 "5551234567|Sn 100%_done (18) 0.25",
                                                 "5012345678|Sn 100xdone (20) 0.0000001"}
                                  << 3;
    // Tutar's 12.5, 0.25, 0.0000001, 3 and its empty cell are no phone numbers, so only 5321234567
    // and 5440000000 are sent and 5 are skipped.
    QTest::newRow("doubleColumn") << "Tutar"
                                  << QStringList{"5321234567|Sn Ahmet (30) 5321234567",
                                                 "5440000000|Sn O'Brien (45) 5440000000"}
                                  << 5;
}

void TestExtSms::fill()
{
    QFETCH(QString, numberColumn);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);
    ExtRig rig;
    rig.connectTo(sqlite());
    click(rig.ui().TavXpButton3);
    rig.ui().Combo5->setCurrentIndex(rig.ui().Combo5->findText(numberColumn));
    rig.ui().Text2->setText(QStringLiteral("Sn [##ad##] [##Yok##]([##YAS##]) [##Tutar##]"));
    // TavXpButton11 builds the messages and, on success, shows frmSMSfinal.
    click(rig.ui().TavXpButton11);
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    auto *screen = rig.SmsRig::page<frmSMSfinal>();
    QVERIFY(screen);
    QStringList got;
    for (const auto &row : screen->messageList().rows())
        got << row.GsmNo + QLatin1Char('|') + row.Mesaj;
    QCOMPARE(got, expected);
    QCOMPARE(rig.state.SendTypeLabel, frmExtSMS::SendType);
    // Progress counts every row read, 7, not only the messages built.
    QCOMPARE(rig.state.ProgressDone, 7);
    // The skipped count from the data row must appear in the result screen's label.
    QVERIFY(screen->form().lblAtlanan->text().contains(QString::number(skipped)));
}

void TestExtSms::nothingToSend()
{
    ExtRig rig;
    rig.connectTo(sqlite());
    click(rig.ui().TavXpButton3);
    click(rig.ui().TavXpButton11);
    // Three refusals in turn: no message text, then no number column chosen, then a filter that
    // leaves no row.
    QCOMPARE(rig.prompt.texts(), QStringList{"Gönderilecek Mesajı Yazınız"});
    rig.ui().Text2->setText(QStringLiteral("x"));
    rig.ui().Combo5->setCurrentIndex(-1);
    click(rig.ui().TavXpButton11);
    QCOMPARE(rig.prompt.texts().last(), QStringLiteral("GSM No alanını seçiniz"));
    rig.addCondition(QStringLiteral("Ad"), QStringLiteral("="), QStringLiteral("Hiç Kimse"), false);
    click(rig.ui().TavXpButton8);
    // Any prompt from the filter click is dropped so the next check sees only the send refusal.
    rig.prompt.clear();
    click(rig.ui().TavXpButton11);
    QCOMPARE(rig.prompt.texts(), QStringList{"Hiç Kayıt Bulunamadı"});
    QCOMPARE(rig.shownPage(), frmExtSMS::Name);
}

void TestExtSms::gridShowsPlainValues()
{
    ExtRig rig;
    rig.connectTo(sqlite());
    click(rig.ui().TavXpButton3);
    const QTableView *grid = rig.ui().DataGrid2;
    const QAbstractItemModel *model = grid->model();
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(grid->itemDelegate());
    QVERIFY(delegate);
    // What the grid draws, under a locale that would group digits and write exponents.
    const auto shown = [&](const QString &column) {
        const int c = rig.page()->records().fieldIndex(column);
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << delegate->displayText(model->index(r, c).data(), QLocale(QLocale::Turkish, QLocale::Turkey));
        return out;
    };
    QCOMPARE(shown(QStringLiteral("Tutar")),
             (QStringList{"5321234567", "12.5", "5440000000", "", "0.25", "0.0000001", "3"}));
    QCOMPARE(shown(QStringLiteral("Buyuk")),
             (QStringList{"5321234567", "905327654321", "123", "", "5551234567", "5012345678", ""}));
    QCOMPARE(shown(QStringLiteral("Cep No")).first(), QStringLiteral("5321234567"));
    // The grid and the messages read each value through one function; the stored value stays as read.
    const OutsideRows &records = rig.page()->records();
    for (int r = 0; r < records.recordCount(); ++r) {
        for (int f = 0; f < records.fieldCount(); ++f) {
            // Display text equals OutsideDb::valueText of the stored value, and EditRole hands
            // back the stored value itself, unchanged.
            QCOMPARE(model->index(r, f).data().toString(), OutsideDb::valueText(records.value(r, f)));
            QCOMPARE(model->index(r, f).data(Qt::EditRole), records.value(r, f));
        }
    }
    // Every row and column at once, when TEXTORIA_SHOTS names a folder.
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    if (!dir.isEmpty()) {
        QTableView all;
        // setModel takes a non-const model; the view only draws it.
        all.setModel(const_cast<QAbstractItemModel *>(model));
        all.resize(620, 230);
        QVERIFY(all.grab().save(dir + QStringLiteral("/extsms-values.png")));
    }
}

void TestExtSms::screenshots()
{
    const QString dir = qEnvironmentVariable("TEXTORIA_SHOTS");
    ExtRig rig;
    const auto src = sqlite();
    rig.connectTo(src);
    // Three saved connections give the saved grid content to draw; the page images are saved only
    // when TEXTORIA_SHOTS is set, the checks run either way.
    for (const QString &ack : {QStringLiteral("Müşteri veritabanı (SQLite)"), QStringLiteral("Bayi listesi"),
                               QStringLiteral("Kampanya 2026")}) {
        rig.prompt.queueText(ack);
        click(rig.ui().TavXpButton4);
    }
    rig.ui().DataGrid1->selectRow(0);
    if (!dir.isEmpty())
        QVERIFY(rig.page()->grab().save(dir + QStringLiteral("/extsms-tab0.png")));
    click(rig.ui().TavXpButton3);
    rig.addCondition(QStringLiteral("Ad"), QStringLiteral("like"), QStringLiteral("A*"), false);
    rig.addCondition(QStringLiteral("Yas"), QStringLiteral(">="), QStringLiteral("18"), true);
    click(rig.ui().TavXpButton8);
    rig.ui().Combo5->setCurrentIndex(rig.ui().Combo5->findText(QStringLiteral("Cep No")));
    rig.ui().Text2->setText(QStringLiteral("Sayın [##Ad##], yaşınız [##Yas##]."));
    // The same two conditions as in filterAndDrop leave 2 rows.
    QCOMPARE(rig.ui().DataGrid2->model()->rowCount(), 2);
    if (!dir.isEmpty())
        QVERIFY(rig.page()->grab().save(dir + QStringLiteral("/extsms-tab1.png")));
}

namespace {
// What the result screen holds: number|message per row.
QStringList screenRows(SmsRig &rig)
{
    QStringList got;
    auto *screen = rig.SmsRig::page<frmSMSfinal>();
    // Empty when no result page exists, so a failed send gives an empty list rather than a crash.
    if (!screen)
        return got;
    for (const auto &row : screen->messageList().rows())
        got << row.GsmNo + QLatin1Char('|') + row.Mesaj;
    return got;
}
} // namespace

void TestExtSms::awkwardNamesSendFromTheChosenColumnAndTable()
{
    const auto src = OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    QString error;
    QVERIFY2(OutsideSources::addAwkwardTables(src, &error), qPrintable(error));
    struct Case {
        QString key;
        QString numberColumn;
        QStringList rows;
    };
    // The keys are quoted schema and table names; Rehber has a "gsm" and a "GSM" column with
    // different numbers, so each case's numbers show which column was used.
    const QList<Case> cases{
        {QStringLiteral("\"public\".\"Rehber\""), QStringLiteral("gsm"), {"5552220002|Şule x [##gsm##]", "5552220004|İsmail y"}},
        {QStringLiteral("\"public\".\"Rehber\""), QStringLiteral("GSM"), {"5551110001|Şule x [##gsm##]", "5551110003|İsmail y"}},
        {QStringLiteral("\"a\".\"b.c\""), QStringLiteral("gsm"), {"5553330001|Birinci "}},
        {QStringLiteral("\"a.b\".\"c\""), QStringLiteral("gsm"), {"5554440002|İkinci "}},
    };
    for (const Case &c : cases) {
        ExtRig rig;
        rig.connectTo(src);
        // The two tables that show alike are told apart in the list.
        QVERIFY(items(rig.ui().Combo1).contains(QStringLiteral("\"a\".\"b.c\"")));
        QVERIFY(items(rig.ui().Combo1).contains(QStringLiteral("\"a.b\".\"c\"")));
        const int item = itemWithData(rig.ui().Combo1, c.key);
        QVERIFY2(item >= 0, qPrintable(c.key));
        rig.ui().Combo1->setCurrentIndex(item);
        click(rig.ui().TavXpButton3);
        QVERIFY2(rig.ui().SSTab1->isTabEnabled(1), qPrintable(rig.prompt.texts().join('|')));
        // MatchExactly compares case-sensitively, so "gsm" and "GSM" pick different items.
        rig.ui().Combo5->setCurrentIndex(rig.ui().Combo5->findText(c.numberColumn, Qt::MatchExactly));
        QCOMPARE(rig.ui().Combo5->currentText(), c.numberColumn);
        if (c.key.contains(QLatin1String("Rehber"))) {
            // A placeholder that only folds to both columns is said and nothing is built.
            rig.ui().Text2->setText(QStringLiteral("[##Gsm##]"));
            click(rig.ui().TavXpButton11);
            QCOMPARE(rig.prompt.shown.size(), 1);
            QVERIFY2(rig.prompt.texts().first().contains(QLatin1String("\"GSM\", \"gsm\"")),
                     qPrintable(rig.prompt.texts().first()));
            QCOMPARE(rig.shownPage(), frmExtSMS::Name);
            rig.prompt.clear();
            // The second placeholder nests one inside another, which the branch below resolves.
            rig.ui().Text2->setText(QStringLiteral("[##Ad##] [##[##Ad##]##]"));
        } else {
            rig.ui().Text2->setText(QStringLiteral("[##Ad##] "));
        }
        click(rig.ui().TavXpButton11);
        QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
        QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
        QStringList expected = c.rows;
        if (c.key.contains(QLatin1String("Rehber"))) {
            // "[##[##Ad##]##]" asks for "[##Ad": nothing; the column named like a
            // placeholder is reached by nothing, and its values stay text.
            expected = {};
            for (const QString &r : c.rows) {
                const QString number = r.section(QLatin1Char('|'), 0, 0);
                // Worked case: "5552220002|Şule x [##gsm##]" gives number "5552220002" and name
                // "Şule", so the expected row is "5552220002|Şule ##]".
                const QString name = r.section(QLatin1Char('|'), 1).section(QLatin1Char(' '), 0, 0);
                expected << number + QLatin1Char('|') + name + QStringLiteral(" ##]");
            }
        }
        QCOMPARE(screenRows(rig), expected);
    }
}

void TestExtSms::postgresNumbersGoAsWritten()
{
    // Amounts of a numeric column keep the scale the server writes them with;
    // a double column goes in its shortest form, as before.
    const auto src = OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    QString error;
    QVERIFY2(OutsideSources::exec(src, {QStringLiteral("CREATE TABLE \"Fiyat\" (id serial PRIMARY KEY, gsm text, "
                                                       "tutar numeric(10,2), oran double precision)"),
                                        QStringLiteral("INSERT INTO \"Fiyat\" (gsm, tutar, oran) VALUES "
                                                       "('5321234567', 25.00, 2.5), ('5441112233', 112.50, 3), "
                                                       "('5051234567', -0.10, 0.125)")},
                                  &error),
             qPrintable(error));
    ExtRig rig;
    rig.connectTo(src);
    // PostgreSQL tables are keyed by quoted schema and name, here "public".
    const int item = itemWithData(rig.ui().Combo1, QStringLiteral("\"public\".\"Fiyat\""));
    QVERIFY(item >= 0);
    rig.ui().Combo1->setCurrentIndex(item);
    click(rig.ui().TavXpButton3);
    rig.ui().Combo5->setCurrentIndex(rig.ui().Combo5->findText(QStringLiteral("gsm"), Qt::MatchExactly));
    rig.ui().Text2->setText(QStringLiteral("Borç [##tutar##] TL, oran [##oran##]"));
    click(rig.ui().TavXpButton11);
    QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
    QCOMPARE(rig.shownPage(), frmSMSfinal::Name);
    // numeric(10,2) keeps its two decimals (25.00, -0.10); the double column drops them (3, not
    // 3.0).
    QCOMPARE(screenRows(rig), (QStringList{"5321234567|Borç 25.00 TL, oran 2.5", "5441112233|Borç 112.50 TL, oran 3",
                                           "5051234567|Borç -0.10 TL, oran 0.125"}));
}

void TestExtSms::savedTablesKeepSchemaAndName()
{
    const auto src = OutsideSources::postgres();
    QVERIFY2(src.ok(), qPrintable(src.error));
    QString error;
    QVERIFY2(OutsideSources::addAwkwardTables(src, &error), qPrintable(error));
    ExtRig rig;
    rig.connectTo(src);
    const QString second = QStringLiteral("\"a.b\".\"c\"");
    rig.ui().Combo1->setCurrentIndex(itemWithData(rig.ui().Combo1, second));
    rig.prompt.queueText(QStringLiteral("ikinci"));
    // Saved while "a.b"."c" is chosen; the list read straight from SavedConnections shows its
    // TName kept as that key.
    click(rig.ui().TavXpButton4);
    QCOMPARE(rig.prompt.texts().last(), QStringLiteral("Bağlantı Başarı İle Kaydedildi"));
    SavedConnections saved(rig.db.db(), &rig.secrets);
    const auto list = saved.list(&error);
    QVERIFY2(list.has_value(), qPrintable(error));
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->first().TName, second);
    // One saved before tables were kept by schema and name: the shown text only.
    QVERIFY(saved.save(QStringLiteral("eski"), src.connection.toText(), QStringLiteral("a.b.c"), src.password, &error));

    // The new one comes back as it was chosen, nothing asked.
    rig.attach();
    // Sorted by description, "eski" is row 0 and "ikinci" row 1.
    rig.ui().DataGrid1->selectRow(1); // "eski" < "ikinci"
    QCOMPARE(rig.ui().DataGrid1->model()->index(1, 1).data().toString(), QStringLiteral("ikinci"));
    // The grid tells the saved table apart from its look-alike; the old text shows as it was saved.
    QCOMPARE(rig.ui().DataGrid1->model()->index(1, 3).data().toString(), second);
    QCOMPARE(rig.ui().DataGrid1->model()->index(0, 3).data().toString(), QStringLiteral("a.b.c"));
    rig.prompt.clear();
    // The keyed row comes back exactly as chosen with no prompt.
    click(rig.ui().TavXpButton1);
    QVERIFY2(rig.prompt.shown.isEmpty(), qPrintable(rig.prompt.texts().join('|')));
    QCOMPARE(rig.ui().Combo1->currentData().toString(), second);

    // The old text means both: the user is asked, one by one, never given the first silently.
    rig.ui().DataGrid1->selectRow(0);
    rig.prompt.clear();
    rig.prompt.queueAnswer(Prompt::Answer::No);
    rig.prompt.queueAnswer(Prompt::Answer::Yes);
    // Each look-alike is offered as a Yes/No question in turn: "No" on "a"."b.c", then "Yes" on
    // "a.b"."c", which is chosen and reads its single row.
    click(rig.ui().TavXpButton1);
    QCOMPARE(rig.prompt.shown.size(), 2);
    QCOMPARE(rig.prompt.shown.at(0).buttons, Prompt::Buttons::YesNo);
    QVERIFY2(rig.prompt.shown.at(0).text.contains(QLatin1String("\"a\".\"b.c\"")), qPrintable(rig.prompt.shown.at(0).text));
    QVERIFY2(rig.prompt.shown.at(1).text.contains(second), qPrintable(rig.prompt.shown.at(1).text));
    QCOMPARE(rig.ui().Combo1->currentData().toString(), second);
    click(rig.ui().TavXpButton3);
    QCOMPARE(rig.page()->records().recordCount(), 1);
    QCOMPARE(rig.page()->records().value(0, 0).toString(), QStringLiteral("5554440002"));

    // Both refused: nothing is chosen, and "İleri" reads nothing.
    rig.ui().SSTab1->setCurrentIndex(0);
    rig.ui().DataGrid1->selectRow(0);
    rig.prompt.clear();
    // Both answers are "No": no table is chosen, and "İleri" then refuses and leaves tab 1 closed.
    rig.prompt.queueAnswer(Prompt::Answer::No);
    rig.prompt.queueAnswer(Prompt::Answer::No);
    click(rig.ui().TavXpButton1);
    QCOMPARE(rig.ui().Combo1->currentIndex(), -1);
    rig.prompt.clear();
    click(rig.ui().TavXpButton3);
    QCOMPARE(rig.prompt.texts(), QStringList{QStringLiteral("Database Bağlantısı Oluşturulamıyor.")});
    QCOMPARE(rig.ui().SSTab1->currentIndex(), 0);
    QVERIFY(!rig.ui().SSTab1->isTabEnabled(1));
}

QTEST_MAIN(TestExtSms)
#include "tst_extsms.moc"
