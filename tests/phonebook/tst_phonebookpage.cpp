/*
 * Drives the phonebook page frmTelDef, its contact editor frmTelDefKisi and the custom-field
 * dialog frmCustomFieldChange against a seeded test database, and checks both what the widgets
 * show and what ends up in SQL. init seeds five contacts whose names exercise Turkish case
 * folding, an apostrophe and the LIKE characters % and _, and makes cf02 a "Tarih" field. Many
 * cases compare the page's list with a ContactListModel built straight from SQL under the same
 * conditions, so the grid's filter and sort must agree with the database row for row. Heading
 * counts arrive asynchronously, so those cases wait on countsPending and the countsShown signal
 * and check that no older count or closed page receives an answer. Prompt answers and modal
 * handlers are queued before the call that asks or opens a dialog.
 */
#include "core/db/contactcriteria.h"
#include "core/db/customfieldstore.h"
#include "support/signwaits.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "phonebook/frmcustomfieldchange.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldefkisi.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "support/lockholder.h"
#include "support/nextmodal.h"
#include "support/testdatabase.h"
#include "phonebooktest.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/namefilter.h"
#include "ui/pagestates.h"
#include "ui/pagewrite.h"
#include "ui/searchwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "controls/tavxpbutton.h"
#include "controls/zib_label.h"
#include "controls/zib_link_button.h"

// Each private slot is a Qt Test case, run between init and cleanup; a slot ending in _data
// supplies rows to the case of the same name, which reads them with QFETCH.
class TestPhonebookPage : public PhonebookTest
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nameFilter_data();
    void nameFilter();
    void typingMatchesSql_data();
    void typingMatchesSql();
    void filterKeepsSort();
    void filterAfterChanges();
    void headerSortsTurkish();
    void totalsCountedInSql();
    void headingCountsAfterChanges();
    void movingAsksNoCounts();
    void staleCountNeverShown();
    void pageGoneBeforeCounts();
    void countOfAnOlderFilterReadsNothing();
    void countsComeInsideAnotherLoop_data();
    void countsComeInsideAnotherLoop();
    void deferredCountsEndWithThePage();
    void pageClosedMidCountManyTimes();
    void detailPanel();
    void detailPanelElidesLongValues();
    void missingPictureIsNoError();
    void deleteOne();
    void deleteAllUnderFilter();
    void emptyListCommandsDoNothing();
    void advancedSearchToggle();
    void handOffs();
    void editReturnsToContact();
    void importOpensWizardSeam();
    void editorLoadsAndSaves();
    void editorCaptionsKeepAmpersands();
    void editorRefusals();
    void editorKeepsWhatIsNoDate_data();
    void editorKeepsWhatIsNoDate();
    void editorKeepsNoDateAcrossTypeChanges();
    void editorDigitsOnly();
    void editorByKeys();
    void contactGoneBeforeEdit_data();
    void contactGoneBeforeEdit();
    void contactGoneUnderTheEditor_data();
    void contactGoneUnderTheEditor();
    void fileMovedAwayOneBox_data();
    void fileMovedAwayOneBox();
    void customFieldDialogByName();
    void numberColumnsShowWholeNumbers_data();
    void numberColumnsShowWholeNumbers();

private:
    // Finds a child widget by object name; findChild returns null when no child has that name, so
    // a renamed widget shows up as a crash or failed compare in the case that uses it.
    template<class T> T *child(QObject *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }
    QString current(frmTelDef *page, const char *column);
    QStringList names(frmTelDef *page);
    // The list's column for every row it shows.
    static QStringList column(ContactListModel *list, const char *name);
    // The names of the list read wholly in SQL under the page's name boxes.
    QStringList namesInSql(frmTelDef *page);
    // Runs `then` on the next modal dialog that opens.
    void onModal(std::function<void(QDialog *)> then);

    // Ids of the seeded Ali and Ayşe, kept so cases can select or delete those contacts by id;
    // their row positions change with every sort and filter.
    qint64 m_ali = 0, m_ayse = 0;
};

void TestPhonebookPage::init()
{
    QVERIFY(setUpContext());
    QSqlDatabase db = m_db->db();
    // Makes cf02 a date field captioned Poliçe, so the same stored string 01021980 in cf01 (text)
    // and cf02 (date) shows differently in the detail panel and the editor.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'")));
    // Ali holds 01021980 in DGun, cf01 and cf02; detailPanel and editorLoadsAndSaves expect the
    // date columns as 01.02.1980 and cf01 exactly as stored.
    m_ali = ContactSeed::contact(db, {{"GsmNo", "5321111111"}, {"Ad", "Ali"}, {"Soyad", "Şahin"}, {"DGun", "01021980"},
                                      {"cf01", "01021980"}, {"cf02", "01021980"}, {"Sehir", "Van"}});
    // The surname O'Neil checks that a typed apostrophe is matched as a character and does not
    // break the SQL built from the box.
    m_ayse = ContactSeed::contact(db, {{"GsmNo", "5322222222"}, {"Ad", "Ayşe"}, {"Soyad", "O'Neil"}});
    // Lower-case ismail, the surname Işık and İlker below cover dotted and dotless i under Turkish
    // case folding and collation.
    ContactSeed::contact(db, {{"GsmNo", "5323333333"}, {"Ad", "ismail"}, {"Soyad", "Işık"}});
    // A first name starting with % and a surname containing _ check that these characters match
    // only themselves in the name filter.
    ContactSeed::contact(db, {{"GsmNo", "5324444444"}, {"Ad", "%50"}, {"Soyad", "a_b"}});
    ContactSeed::contact(db, {{"GsmNo", "5325555555"}, {"Ad", "İlker"}, {"Soyad", "Çelik"}});
}

void TestPhonebookPage::cleanup()
{
    // Puts the write patience back to -1, so a case that raised it, as countsComeInsideAnotherLoop
    // does with 60000, does not pass it on to the next case.
    PageWrite::setPatienceMs(-1);
    tearDownContext();
}


QString TestPhonebookPage::current(frmTelDef *page, const char *column)
{
    // Reads the column at currentContactRow from the page's contact model, so it reflects the data
    // behind the grid rather than the rendered cell text.
    return page->contacts()->value(page->currentContactRow(), QString::fromLatin1(column)).toString();
}

QStringList TestPhonebookPage::names(frmTelDef *page)
{
    QStringList out;
    // Collects the first name (column Ad) of each row in list order, so a comparison checks both
    // which contacts pass the filter and how they are sorted.
    for (int r = 0; r < page->contacts()->rowCount(); ++r)
        out << page->contacts()->value(r, QStringLiteral("Ad")).toString();
    return out;
}

QStringList TestPhonebookPage::column(ContactListModel *list, const char *name)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->value(r, QString::fromLatin1(name)).toString();
    return out;
}

QStringList TestPhonebookPage::namesInSql(frmTelDef *page)
{
    // Builds the conditions the page itself would derive from its two tick boxes and name boxes,
    // so the SQL reference uses exactly the page's current filter state.
    const auto conditions = NameFilter::conditions(
        child<QCheckBox>(page, "Check1")->isChecked(), child<QLineEdit>(page, "Text1")->text(),
        child<QCheckBox>(page, "Check2")->isChecked(), child<QLineEdit>(page, "Text2")->text());
    // A marker string instead of an empty list keeps a failure to build conditions from silently
    // equalling a page that shows no rows.
    if (!conditions)
        return {QStringLiteral("(no conditions)")};
    // The id after the Turkish-collated name breaks ties between equal names, so the reference
    // order is fully determined and can be compared row by row.
    ContactListModel sql(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"));
    if (!sql.setConditions(*conditions))
        return {QStringLiteral("(failed)")};
    return column(&sql, "Ad");
}

void TestPhonebookPage::onModal(std::function<void(QDialog *)> then)
{
    // Delegates to onNextModal with the test object as context; each case here calls it before the
    // page call that opens the dialog.
    onNextModal(this, std::move(then));
}

void TestPhonebookPage::nameFilter_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("tickFirstByHand");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("caption");

    // All five seeded first names in the page's default order, by Ad under Turkish collation; this
    // is what an unfiltered list shows.
    const QStringList all{"%50", "Ali", "Ayşe", "İlker", "ismail"};
    // With both boxes empty the button reads Gelişmiş Arama; once a filter narrows the list it
    // reads Tüm Kayıtlar.
    QTest::newRow("nothing") << "" << "" << false << all << "Gelişmiş Arama";
    // Matching is by prefix: ismail contains an a but is not found by "a", while Ali and Ayşe are.
    QTest::newRow("first-a") << "a" << "" << false << QStringList{"Ali", "Ayşe"} << "Tüm Kayıtlar";
    QTest::newRow("both") << "a" << "ş" << false << QStringList{"Ali"} << "Tüm Kayıtlar";
    QTest::newRow("apostrophe") << "" << "o'n" << false << QStringList{"Ayşe"} << "Tüm Kayıtlar";
    // Capital İ finds both İlker and ismail, so the filter folds İ and lower-case i together.
    QTest::newRow("dotted-I-upper") << "İ" << "" << false << QStringList{"İlker", "ismail"} << "Tüm Kayıtlar";
    // A lower-case dotless ı in the surname box finds only Işık, i.e. the contact ismail.
    QTest::newRow("dotless-i") << "" << "ı" << false << QStringList{"ismail"} << "Tüm Kayıtlar";
    // % is taken literally: it finds only the contact whose first name starts with %, not every
    // contact.
    QTest::newRow("percent-literal") << "%" << "" << false << QStringList{"%50"} << "Tüm Kayıtlar";
    QTest::newRow("underscore-literal") << "" << "a_" << false << QStringList{"%50"} << "Tüm Kayıtlar";
    // * is no wildcard either: no first name starts with *, so the list is empty.
    QTest::newRow("star-literal") << "*" << "" << false << QStringList{} << "Tüm Kayıtlar";
    QTest::newRow("dotless-I-upper") << "I" << "" << false << QStringList{"İlker", "ismail"} << "Tüm Kayıtlar";
    QTest::newRow("surname-I-upper") << "" << "IŞ" << false << QStringList{"ismail"} << "Tüm Kayıtlar";
    // Upper-case O'NEIL still finds O'Neil, so case folding applies across the apostrophe as well.
    QTest::newRow("apostrophe-upper") << "" << "O'NEIL" << false << QStringList{"Ayşe"} << "Tüm Kayıtlar";
    // "Ad" ticked by hand with an empty box: typing a surname changes nothing.
    QTest::newRow("hand-ticked-empty") << "" << "Ş" << true << all << "Gelişmiş Arama";
}

void TestPhonebookPage::nameFilter()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, tickFirstByHand);
    QFETCH(QStringList, expected);
    QFETCH(QString, caption);
    frmTelDef *page = makePage();
    // The tick comes before any typing, so the case can check that a hand-set tick survives an
    // empty first-name box.
    if (tickFirstByHand)
        child<QCheckBox>(page, "Check1")->setChecked(true);
    child<QLineEdit>(page, "Text1")->setText(first);
    child<QLineEdit>(page, "Text2")->setText(last);
    QCOMPARE(names(page), expected);
    QCOMPARE(child<TavXpButton>(page, "TavXpButton5")->Caption(), caption);
    // Typing a first name ticks Check1 by itself; an empty box leaves it unticked unless it was
    // ticked by hand.
    QCOMPARE(child<QCheckBox>(page, "Check1")->isChecked(), !first.isEmpty() || tickFirstByHand);
    // Only GSM number, first name and surname show.
    auto *grid = child<QTableView>(page, "DataGrid1");
    QVERIFY(grid->isColumnHidden(0) && !grid->isColumnHidden(1) && !grid->isColumnHidden(3) && grid->isColumnHidden(4));
}

void TestPhonebookPage::typingMatchesSql_data()
{
    // Keystrokes one after the other: "1:" into the first-name box, "2:" into
    // the surname box; after each, the names shown.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("shown");

    const QString all = QStringLiteral("%50,Ali,Ayşe,İlker,ismail");
    // Widening must bring rows back: after "Ayşx" shows nothing, deleting back to "Ayş" shows Ayşe
    // again, so the list is not narrowed only from the rows last shown.
    QTest::newRow("narrow-then-widen") << QStringList{"1:A", "1:Ay", "1:Ayş", "1:Ayşx", "1:Ayş", "1:A", "1:"}
                                       << QStringList{"Ali,Ayşe", "Ayşe", "Ayşe", "", "Ayşe", "Ali,Ayşe", all};
    // "i" and "I" find both İlker and ismail, "İs" only ismail, and "ıl" and "il" only İlker,
    // because ismail's second letter is s.
    QTest::newRow("dotted-and-dotless") << QStringList{"1:i", "1:İs", "1:I", "1:ıl", "1:il", "1:i"}
                                        << QStringList{"İlker,ismail", "ismail", "İlker,ismail", "İlker", "İlker",
                                                       "İlker,ismail"};
    // Both boxes combine: "a" with "ş" keeps Ali (Şahin); switching the surname to "o'" keeps only
    // Ayşe (O'Neil); clearing both restores every contact.
    QTest::newRow("both-boxes") << QStringList{"1:a", "2:ş", "2:o'", "2:o'n", "1:", "2:"}
                                << QStringList{"Ali,Ayşe", "Ali", "Ayşe", "Ayşe", "Ayşe", all};
    // "_" finds nothing because no first name starts with an underscore, and "a%" in the surname
    // box finds nothing because no surname starts with those two characters.
    QTest::newRow("literal-wildcards") << QStringList{"1:%", "1:%5", "1:_", "1:", "2:a_", "2:a%", "2:a"}
                                       << QStringList{"%50", "%50", "", all, "%50", "", "%50"};
    // After "*" empties the list, "a" must still find Ali and Ayşe, and "al*" finds nothing since
    // * is matched literally.
    QTest::newRow("star-then-letter") << QStringList{"1:*", "1:a", "1:al*"} << QStringList{"", "Ali,Ayşe", ""};
}

void TestPhonebookPage::typingMatchesSql()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, shown);
    // Guards the data table itself: every keystroke needs exactly one expected list.
    QCOMPARE(keys.size(), shown.size());
    frmTelDef *page = makePage();
    for (int i = 0; i < keys.size(); ++i) {
        // A "1:" prefix routes to Text1, anything else to Text2; mid(2) drops the prefix and
        // setText replaces the box's whole content with that state.
        const QString box = keys.at(i).startsWith(QLatin1String("1:")) ? QStringLiteral("Text1") : QStringLiteral("Text2");
        child<QLineEdit>(page, qPrintable(box))->setText(keys.at(i).mid(2));
        // An empty entry means no rows; splitting an empty string on ',' would yield one empty
        // name instead of an empty list.
        const QStringList expected = shown.at(i).isEmpty() ? QStringList() : shown.at(i).split(QLatin1Char(','));
        QCOMPARE(names(page), expected);
        // Every intermediate state is also checked against SQL, so a filter that drifts after
        // several keystrokes fails at the first wrong step.
        QCOMPARE(names(page), namesInSql(page));
    }
}

void TestPhonebookPage::filterKeepsSort()
{
    ContactSeed::many(m_db->db(), 600); // more rows than one block read by id
    frmTelDef *page = makePage();
    auto *grid = child<QTableView>(page, "DataGrid1");
    auto *first = child<QLineEdit>(page, "Text1");
    first->setText(QStringLiteral("a"));
    QCOMPARE(page->contacts()->rowCount(), 122); // Ali, Ayşe and the 120 Ali…/Ayşe… of the many
    QCOMPARE(names(page), namesInSql(page));

    // Emitting sectionClicked acts as a click on the Soyad header; the keystroke after it must
    // keep that sort rather than fall back to the name order.
    emit grid->horizontalHeader()->sectionClicked(3); // Soyad
    first->setText(QStringLiteral("ay"));
    // Reference list in SQL with the same prefix condition and the same column sort, to compare
    // with the page after the keystroke.
    ContactListModel sql(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"));
    QVERIFY(sql.setConditions({{QStringLiteral("Ad"), ContactCondition::Op::Prefix, QStringLiteral("ay")}}));
    QVERIFY(sql.sortByColumn(3));
    const QStringList surnames = column(page->contacts(), "Soyad");
    // The 61 rows include the seeded Ayşe, whose surname O'Neil sorts first under this sort.
    QCOMPARE(surnames.size(), 61);
    QCOMPARE(surnames.first(), QStringLiteral("O'Neil"));
    QCOMPARE(surnames, column(&sql, "Soyad"));

    // Every contact, still by surname: each row shows its own contact's
    // columns, also past the first block of rows.
    first->clear();
    QVERIFY(sql.setConditions({}));
    // 605 is the 600 contacts seeded in this case plus the five from init.
    QCOMPARE(page->contacts()->rowCount(), 605);
    // GsmNo and cf10 compared for every row show that each row's cells belong to the same contact
    // the SQL reference has in that position.
    QCOMPARE(column(page->contacts(), "GsmNo"), column(&sql, "GsmNo"));
    QCOMPARE(column(page->contacts(), "cf10"), column(&sql, "cf10"));
    const int last = page->contacts()->rowCount() - 1;
    // The last row must map to the same id in both directions, which covers rows beyond the first
    // block the list reads.
    QCOMPARE(page->contacts()->idAt(last), sql.idAt(last));
    QCOMPARE(page->contacts()->rowOfId(sql.idAt(last)), last);
}

void TestPhonebookPage::filterAfterChanges()
{
    frmTelDef *page = makePage();
    auto *first = child<QLineEdit>(page, "Text1");
    first->setText(QStringLiteral("A"));
    QCOMPARE(names(page), (QStringList{"Ali", "Ayşe"}));

    // An import adds a contact: the next keystroke finds it.
    m_app.ctx.openImportWizard = [this](QWidget *) {
        ContactSeed::contact(m_db->db(), {{"GsmNo", "5326666666"}, {"Ad", "Aslı"}, {"Soyad", "Kaya"}});
    };
    page->importData();
    first->setText(QStringLiteral("As"));
    QCOMPARE(names(page), QStringList{"Aslı"});
    first->setText(QStringLiteral("A"));
    QCOMPARE(names(page), (QStringList{"Ali", "Aslı", "Ayşe"}));

    // A deleted contact is gone from the next keystroke on.
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    // Queued before deleteContact so its confirmation is answered Yes and Ali is really deleted.
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->deleteContact();
    first->setText(QStringLiteral("Al"));
    // With Ali deleted, "Al" matches nobody; the next keystroke must not show him from an earlier
    // read.
    QCOMPARE(names(page), QStringList{});
    first->setText(QStringLiteral("A"));
    QCOMPARE(names(page), (QStringList{"Aslı", "Ayşe"}));
    QCOMPARE(names(page), namesInSql(page));
}

void TestPhonebookPage::headerSortsTurkish()
{
    frmTelDef *page = makePage();
    auto *grid = child<QTableView>(page, "DataGrid1");
    emit grid->horizontalHeader()->sectionClicked(3); // Soyad
    // Turkish order, not code-point order: by code point Işık and O'Neil would come before a_b,
    // and Çelik and Şahin would come last.
    QCOMPARE(names(page), (QStringList{"%50", "İlker", "ismail", "Ayşe", "Ali"})); // a_b, Çelik, Işık, O'Neil, Şahin
    // A second click on the same header leaves %50 first, so it does not turn the order around.
    emit grid->horizontalHeader()->sectionClicked(3);
    QCOMPARE(names(page).first(), QStringLiteral("%50"));
    QVERIFY(grid->isColumnHidden(0));
}

void TestPhonebookPage::totalsCountedInSql()
{
    ContactSeed::many(m_db->db(), 300);
    ContactSeed::group(m_db->db(), "A");
    frmTelDef *page = makePage();
    auto *title = child<zib_label>(page, "zib_label1");
    // Counts arrive asynchronously; the case waits up to 60 seconds for the pending flag to clear
    // before reading the heading.
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // 305 is the 300 seeded contacts plus the five from init, and the one group is "A".
    QCOMPARE(title->BtnText(), QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam 305 Kişi , 1 Grup)"));
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("ali"));
    // KayitSayGoster asks the counts again; under "ali" the heading counts only the contacts the
    // filter lets through.
    page->KayitSayGoster();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QCOMPARE(title->BtnText(), QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam 31 Kişi , 1 Grup)"));
}

namespace {
QString heading(int contacts, int groups)
{
    // Builds the exact heading, including the space before the comma, so cases compare whole
    // strings; heading(5, 0) gives "... (Toplam 5 Kişi , 0 Grup)".
    return QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar (Toplam %1 Kişi , %2 Grup)").arg(contacts).arg(groups);
}
} // namespace

// The heading's counts, read off the GUI thread, right after a delete, a
// filter, and contacts and a group another program added (the lists follow).
void TestPhonebookPage::headingCountsAfterChanges()
{
    QSqlDatabase db = m_db->db();
    frmTelDef *page = makePage();
    auto *title = child<zib_label>(page, "zib_label1");
    // The first count includes the five seeded contacts and no group.
    QTRY_COMPARE_WITH_TIMEOUT(title->BtnText(), heading(5, 0), 60000);

    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->deleteContact();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // One contact deleted: 5 - 1 = 4.
    QCOMPARE(title->BtnText(), heading(4, 0));

    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("ay"));
    page->KayitSayGoster();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QCOMPARE(title->BtnText(), heading(1, 0)); // Ayşe
    child<QLineEdit>(page, "Text1")->clear();
    page->KayitSayGoster();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // Clearing the box and asking again returns the heading to the whole list.
    QCOMPARE(title->BtnText(), heading(4, 0));

    // Another program adds two contacts and a group; the next count brings
    // the heading and the lists up to them.
    ContactSeed::contact(db, {{"GsmNo", "5329999991"}, {"Ad", "Zerrin"}});
    ContactSeed::contact(db, {{"GsmNo", "5329999992"}, {"Ad", "Zeki"}});
    ContactSeed::group(db, "Yeni");
    // AlanYerlestir is the call that picks up the outside inserts here: 4 + 2 = 6 contacts and 1
    // group.
    page->AlanYerlestir();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QCOMPARE(title->BtnText(), heading(6, 1));
    // The list follows the count asynchronously, hence the retrying compare rather than a single
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(page->contacts()->rowCount(), 6, 60000);
    QCOMPARE(page->groups()->rowCount(), 1);
}

// Moving through the contact list asks the heading's counts only when
// data.mdb or the filter changed since they were asked: Down through every
// row asks nothing; after another program's contact the next move asks, and
// the heading and the list follow it; after a name typed, the next move
// counts what the filter lets through.
void TestPhonebookPage::movingAsksNoCounts()
{
    frmTelDef *page = makePage();
    auto *title = child<zib_label>(page, "zib_label1");
    auto *grid = child<QTableView>(page, "DataGrid1");
    QTRY_COMPARE_WITH_TIMEOUT(title->BtnText(), heading(5, 0), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    int shown = 0;
    // Counts countsShown emissions; zero after the walk below means moving alone never produced a
    // count.
    connect(page, &frmTelDef::countsShown, page, [&] { ++shown; });
    // Starting at row 0, each Down moves exactly one row, which the compare inside the loop
    // checks.
    page->setCurrentContactRow(0);
    for (int row = 1; row < page->contacts()->rowCount(); ++row) {
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(page->currentContactRow(), row);
        QVERIFY2(!page->countsPending(), "a move alone asked the counts");
    }
    QCOMPARE(shown, 0);
    // The panel still shows the contact moved to.
    QCOMPARE(child<QLabel>(page, "Label13")->text(),
             page->contacts()->value(page->currentContactRow(), QStringLiteral("GsmNo")).toString());

    ContactSeed::contact(m_db->db(), {{"GsmNo", "5329999991"}, {"Ad", "Zerrin"}});
    // The first move after the database changed asks the counts at once, so the flag is already
    // set right after the key.
    QTest::keyClick(grid, Qt::Key_Up);
    QVERIFY(page->countsPending());
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // Five seeded contacts plus Zerrin make 6.
    QCOMPARE(title->BtnText(), heading(6, 0));
    QTRY_COMPARE_WITH_TIMEOUT(page->contacts()->rowCount(), 6, 60000);
    // Asked once for that change: the next moves ask nothing again.
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(!page->countsPending());

    // A name typed (the keystroke itself asks nothing): the next move counts
    // the rows the filter lets through.
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a"));
    QVERIFY(!page->countsPending());
    // The keystroke narrows the list synchronously to two rows even though it asks no count.
    QCOMPARE(page->contacts()->rowCount(), 2); // Ali, Ayşe
    page->setCurrentContactRow(0);
    // Waits out anything still pending so the Down below is the move whose count is checked.
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // The count after the move covers only the two contacts the filter lets through.
    QCOMPARE(title->BtnText(), heading(2, 0));
}

// Counts asked one after the other while another program adds contacts: the
// heading ends on the newest count and never goes back to an older one.
void TestPhonebookPage::staleCountNeverShown()
{
    QSqlDatabase db = m_db->db();
    // 3000 extra rows give the counts in the loop below time to be still running when the next one
    // is asked.
    ContactSeed::many(db, 3000);
    frmTelDef *page = makePage();
    auto *title = child<zib_label>(page, "zib_label1");
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QStringList shown;
    connect(page, &frmTelDef::countsShown, page, [&] { shown << title->BtnText(); });
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a")); // a LIKE filter in force
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // Drops the headings produced while the filter settled, so only those from the loop below are
    // judged.
    shown.clear();
    // Taken in SQL before the inserts, so the final heading must be this number plus the 8
    // contacts added.
    const int before = page->contacts()->countInSql();
    for (int i = 0; i < 8; ++i) {
        // Each inserted contact is named Aaa, so it passes the "a" filter and raises the filtered
        // count by one.
        ContactSeed::contact(db, {{"GsmNo", QString::number(5330000000LL + i)}, {"Ad", "Aaa"}});
        page->KayitSayGoster();
        // Letting events run inside the loop allows answers to earlier requests to arrive while
        // newer ones are still out.
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last(), heading(before + 8, 0));
    QCOMPARE(title->BtnText(), heading(before + 8, 0));
    // Each count shown is at least the one before it.
    const auto contactsIn = [](const QString &text) {
        // Takes the number after "Toplam " up to the next space; for heading(12, 0) it yields 12.
        return text.section(QStringLiteral("Toplam "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    };
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY2(contactsIn(shown.at(i)) >= contactsIn(shown.at(i - 1)), qPrintable(shown.join(QLatin1Char('\n'))));
}

// The page closes while its counts are read: nothing comes to it afterwards.
void TestPhonebookPage::pageGoneBeforeCounts()
{
    ContactSeed::many(m_db->db(), 3000);
    frmTelDef *page = makePage();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a"));
    page->KayitSayGoster();
    // The count is still running when the page is dropped on the next line.
    QVERIFY(page->countsPending());
    m_page.reset(); // the page goes with its count under way
    // Gives a stray answer to the dropped page time to arrive before a new page is made.
    QTest::qWait(300);
    page = makePage(); // a new page reads its own counts
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // 3000 seeded plus five from init, counted without a filter since the new page starts with
    // empty boxes.
    QCOMPARE(child<zib_label>(page, "zib_label1")->BtnText(), heading(3005, 0));
    page->KayitSayGoster();
    page->unload(); // left for another page: its answer is dropped
    // unload clears the pending flag at once instead of waiting for the answer.
    QVERIFY(!page->countsPending());
    const QString after = child<zib_label>(page, "zib_label1")->BtnText();
    // Gives a late answer time to arrive; the heading text must stay as it was when the page was
    // left.
    QTest::qWait(300);
    QCOMPARE(child<zib_label>(page, "zib_label1")->BtnText(), after);
}

// A count asked under one filter comes after the user typed another: the
// list, narrowed meanwhile, is not read again for a count of other rows.
void TestPhonebookPage::countOfAnOlderFilterReadsNothing()
{
    frmTelDef *page = makePage();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    int reads = 0;
    // Each modelReset is one re-read of the contact list; the counter shows whether the late count
    // triggers one.
    connect(page->contacts(), &QAbstractItemModel::modelReset, page, [&] { ++reads; });
    // Asked with empty boxes, so this count is for all five contacts.
    page->KayitSayGoster(); // every contact: 5
    QVERIFY(page->countsPending());
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a")); // before the count comes
    QCOMPARE(names(page), (QStringList{"Ali", "Ayşe"}));
    // Resets after the keystroke, since the keystroke itself re-read the list for "a".
    reads = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QCoreApplication::processEvents();
    // The answer for the old unfiltered list causes no re-read of the list that is now filtered.
    QCOMPARE(reads, 0);
    QCOMPARE(names(page), (QStringList{"Ali", "Ayşe"}));
    QVERIFY(!page->contacts()->reading());
}

void TestPhonebookPage::countsComeInsideAnotherLoop_data()
{
    QTest::addColumn<bool>("write"); // the loop is a change waiting for the lock, else a box's
    QTest::newRow("box") << false;
    QTest::newRow("change-waiting-for-the-lock") << true;
}

// Another program added contacts; the count that shows it comes while the
// page waits in a loop of its own (a box, a change waiting for Pellora's
// lock). The list is not read inside that loop; it follows once the loop is over.
void TestPhonebookPage::countsComeInsideAnotherLoop()
{
    QFETCH(bool, write);
    QSqlDatabase db = m_db->db();
    frmTelDef *page = makePage();
    auto *title = child<zib_label>(page, "zib_label1");
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    ContactSeed::contact(db, {{"GsmNo", "5329999991"}, {"Ad", "Zerrin"}});
    ContactSeed::contact(db, {{"GsmNo", "5329999992"}, {"Ad", "Zeki"}});
    // Event-loop depth of the test itself; a deeper level during a signal means it arrived inside
    // a box or a wait for the lock.
    const int base = QThread::currentThread()->loopLevel();
    // A list re-read inside a nested loop would record a level above base and fail the checks
    // further down.
    QList<int> readAt; // the loop depth of every read of the contact list
    connect(page->contacts(), &QAbstractItemModel::modelReset, page,
            [&] { readAt << QThread::currentThread()->loopLevel(); });
    int shownInside = 0;
    std::unique_ptr<LockHolder> other;
    QEventLoop box;
    // Only emissions from a nested loop are counted; there the handler ends the nested wait by
    // releasing the held lock, if any, and quitting the box loop.
    connect(page, &frmTelDef::countsShown, page, [&] {
        if (QThread::currentThread()->loopLevel() <= base)
            return;
        ++shownInside;
        if (other)
            other->release(false); // the change goes through now
        box.quit();
    });
    if (write) {
        PageWrite::setPatienceMs(60000); // let go as soon as the count comes
        // A second holder takes the lock first, so the delete has to wait, and the count can
        // arrive during that wait.
        other = std::make_unique<LockHolder>();
        QVERIFY(other->holding());
        // Ali is made current and the counts are asked before the delete, so an answer is on its
        // way while the delete waits.
        page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
        page->KayitSayGoster();
        m_app.prompt.queueAnswer(Prompt::Answer::Yes);
        page->deleteContact(); // waits for the lock; the count comes meanwhile
        QCOMPARE(m_app.prompt.texts().size(), 1); // the question only
    } else {
        page->KayitSayGoster();
        // The test's own nested loop acts as the box; the countsShown handler quits it.
        box.exec();
    }
    QCOMPARE(shownInside, 1);
    // Nothing re-read the list inside the nested loop.
    for (int level : std::as_const(readAt))
        QCOMPARE(level, base);
    // 6 when Ali was deleted (5 + 2 - 1), 7 when only the box ran (5 + 2).
    const int contacts = write ? 6 : 7;
    QTRY_COMPARE_WITH_TIMEOUT(page->contacts()->rowCount(), contacts, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    QCOMPARE(title->BtnText(), heading(contacts, 0));
    QVERIFY(names(page).contains(QStringLiteral("Zeki")));
    // Checked again after the deferred read has run, which must have happened at the base level
    // too.
    for (int level : std::as_const(readAt))
        QCOMPARE(level, base);
}

// The count came inside another loop and the page was left before that loop
// ended: nothing is asked for the page any more.
void TestPhonebookPage::deferredCountsEndWithThePage()
{
    frmTelDef *page = makePage();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    ContactSeed::contact(m_db->db(), {{"GsmNo", "5329999991"}, {"Ad", "Zerrin"}});
    int shown = 0;
    QEventLoop box;
    connect(page, &frmTelDef::countsShown, page, [&] {
        ++shown;
        box.quit();
    });
    page->KayitSayGoster();
    // The count arrives inside this nested loop, where the handler quits it.
    box.exec();
    QCOMPARE(shown, 1);
    // The page is left right after the nested loop returns, before the event loop can run any list
    // read deferred from it.
    page->unload();
    QTest::qWait(300);
    QVERIFY(!page->countsPending());
    QCOMPARE(shown, 1);
    // Still 5 rows: the read that would have added Zerrin never ran for the unloaded page.
    QCOMPARE(page->contacts()->rowCount(), 5); // the left page reads nothing
}

// The page goes while its counts are read, over and over: every reading
// thread ends with it, its connection gone, and no answer reaches a page
// that is no more.
void TestPhonebookPage::pageClosedMidCountManyTimes()
{
    ContactSeed::many(m_db->db(), 3000);
    for (int i = 0; i < 40; ++i) {
        frmTelDef *page = makePage();
        child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a"));
        page->KayitSayGoster();
        // Odd passes let events run so the count may already have started or answered; even passes
        // drop the page immediately.
        if (i % 2)
            QCoreApplication::processEvents();
        m_page.reset();
        // By the time reset returns, no connection named heading-counts… may remain, so each
        // reading thread's connection goes with its page.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith(QLatin1String("heading-counts")), qPrintable(name));
    }
    QCoreApplication::processEvents();
    frmTelDef *page = makePage();
    QTRY_VERIFY_WITH_TIMEOUT(!page->countsPending(), 60000);
    // After 40 dropped pages, a new page still counts everything: 3000 seeded plus five from init.
    QCOMPARE(child<zib_label>(page, "zib_label1")->BtnText(), heading(3005, 0));
}

void TestPhonebookPage::detailPanel()
{
    frmTelDef *page = makePage();
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    QCOMPARE(child<QLabel>(page, "Label13")->text(), QStringLiteral("5321111111"));
    QCOMPARE(child<QLabel>(page, "Label15")->text(), QStringLiteral("Şahin"));
    QCOMPARE(child<QLabel>(page, "Label16")->text(), QStringLiteral("Van"));
    // DGun is stored as 01021980 and shown with dots as a date.
    QCOMPARE(child<QLabel>(page, "Label20")->text(), QStringLiteral("01.02.1980"));
    // cf01 keeps its default caption, while cf02 shows the caption Poliçe set in init.
    QCOMPARE(child<QLabel>(page, "Label23")->text(), QStringLiteral("Özel Tanım1 :"));
    QCOMPARE(child<QLabel>(page, "Label24")->text(), QStringLiteral("Poliçe :"));
    QCOMPARE(child<QLabel>(page, "Label33")->text(), QStringLiteral("01021980")); // "Text": as stored
    QCOMPARE(child<QLabel>(page, "Label34")->text(), QStringLiteral("01.02.1980")); // "Tarih": dotted
    // Label35 is empty because Ali has nothing stored in that field.
    QCOMPARE(child<QLabel>(page, "Label35")->text(), QString());
}

// A value wider than its place ends in "…" within the label, whole in the tool
// tip; an address keeps its lines; a value that fits has no tool tip.
void TestPhonebookPage::detailPanelElidesLongValues()
{
    const QString note = QStringLiteral("Özel açıklama ğüşiöç ĞÜŞİÖÇ ve çok uzun bir devamı olan not");
    const QString address = QStringLiteral("Şanlıurfa Caddesi Gül Apartmanı No:29 Kat 2 Daire 7\nŞişli/İstanbul");
    // A long cf03 note and a two-line address for Ali, too wide for their labels in the panel.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET cf03=?, Adres=? WHERE id=?"),
                      {note, address, m_ali}));
    frmTelDef *page = makePage();
    // Shown so the labels have a real laid-out width to elide against.
    page->show();
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    for (const char *name : {"Label35", "Label22"}) {
        auto *label = child<QLabel>(page, name);
        const QStringList lines = label->text().split(u'\n');
        // U+2026 is the ellipsis; the first line of each value must end in it, and every line must
        // fit the label's contents width.
        QVERIFY2(lines.first().endsWith(QChar(0x2026)), qPrintable(label->text()));
        for (const QString &line : lines)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
    }
    // The full, unelided note stays available in the tool tip.
    QCOMPARE(child<QLabel>(page, "Label35")->toolTip(), note);
    // The address keeps its one line break after eliding.
    QCOMPARE(child<QLabel>(page, "Label22")->text().count(u'\n'), 1);
    QCOMPARE(child<QLabel>(page, "Label15")->text(), QStringLiteral("Şahin"));
    QCOMPARE(child<QLabel>(page, "Label15")->toolTip(), QString());
    // The next contact's short value shows whole, without the last one's tool tip.
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ayse));
    QCOMPARE(child<QLabel>(page, "Label35")->text(), QString());
    QCOMPARE(child<QLabel>(page, "Label35")->toolTip(), QString());
}

void TestPhonebookPage::missingPictureIsNoError()
{
    QDir(m_db->folder()).mkpath("pictures");
    QImage placeholder(8, 8, QImage::Format_RGB32);
    placeholder.fill(Qt::red);
    // Writes the placeholder image into the pictures folder next to the database, where the page
    // is expected to find it.
    QVERIFY(placeholder.save(QDir(m_db->folder()).filePath("pictures/nopicture.jpg")));
    // Points Ali's picture at a path that does not exist.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET resim='/nowhere/5321111111.jpg' WHERE id=?"), {m_ali}));
    frmTelDef *page = makePage();
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    // A missing picture raises no prompt.
    QVERIFY(m_app.prompt.shown.isEmpty());
    QVERIFY(!child<QLabel>(page, "Image1")->pixmap().isNull()); // the placeholder
    // Fields after the picture are filled too, so a failed picture load does not stop the panel
    // from being filled.
    QCOMPARE(child<QLabel>(page, "Label34")->text(), QStringLiteral("01.02.1980")); // filled past the picture
}

void TestPhonebookPage::deleteOne()
{
    QSqlDatabase db = m_db->db();
    // Ali belongs to groups A and B, Ayşe to B, so deleting Ali should leave exactly one
    // membership.
    const qint64 a = ContactSeed::group(db, "A"), b = ContactSeed::group(db, "B");
    ContactSeed::member(db, m_ali, a);
    ContactSeed::member(db, m_ali, b);
    ContactSeed::member(db, m_ayse, b);
    frmTelDef *page = makePage();
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ali));
    // Answering No keeps all five contacts.
    m_app.prompt.queueAnswer(Prompt::Answer::No);
    page->deleteContact();
    QCOMPARE(ContactSeed::count(db, "TelDef"), 5);
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    page->deleteContact();
    // The same confirmation was asked once for each attempt.
    QCOMPARE(m_app.prompt.texts(), (QStringList{"Silmek İstediğinizden Eminmisiniz", "Silmek İstediğinizden Eminmisiniz"}));
    QCOMPARE(ContactSeed::count(db, "TelDef"), 4);
    // Only Ayşe's membership in B remains; both of Ali's went with him.
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 1);
    QVERIFY(!names(page).contains("Ali"));
}

void TestPhonebookPage::deleteAllUnderFilter()
{
    QSqlDatabase db = m_db->db();
    ContactSeed::member(db, m_ali, ContactSeed::group(db, "A"));
    frmTelDef *page = makePage();
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("Ay"));
    QCOMPARE(names(page), QStringList{"Ayşe"});
    m_app.prompt.queueAnswer(Prompt::Answer::Yes);
    // Although only Ayşe is shown, deleting all empties TelDef entirely.
    page->deleteAllContacts();
    QCOMPARE(m_app.prompt.texts(), QStringList{"Tümünü Silmek istediğinizden Eminmisiniz"});
    QCOMPARE(ContactSeed::count(db, "TelDef"), 0);
    QCOMPARE(ContactSeed::count(db, "KisiGrup"), 0);
    // Memberships go with the contacts, but the group itself stays.
    QCOMPARE(ContactSeed::count(db, "Grup"), 1);
}

void TestPhonebookPage::emptyListCommandsDoNothing()
{
    frmTelDef *page = makePage();
    // "zzz" matches nobody, leaving no current contact, which currentContactId reports as -1.
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("zzz"));
    QCOMPARE(page->currentContactId(), -1);
    page->editContact();
    page->editByDoubleClick();
    page->deleteContact();
    page->deleteAllContacts();
    // With no current contact none of these commands asked anything or changed any data.
    QVERIFY(m_app.prompt.shown.isEmpty());
    QCOMPARE(ContactSeed::count(m_db->db(), "TelDef"), 5);
    QCOMPARE(child<QLabel>(page, "Label13")->text(), QString());
}

void TestPhonebookPage::advancedSearchToggle()
{
    frmTelDef *page = makePage();
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("Ay"));
    auto *button = child<TavXpButton>(page, "TavXpButton5");
    QCOMPARE(button->Caption(), QStringLiteral("Tüm Kayıtlar")); // the live filter is in force
    // With a live filter in force, advancedSearch clears the boxes and ticks and shows every
    // contact instead of opening the search window.
    page->advancedSearch(); // back to every contact
    QVERIFY(child<QLineEdit>(page, "Text1")->text().isEmpty());
    QVERIFY(!child<QCheckBox>(page, "Check1")->isChecked());
    QCOMPARE(names(page).size(), 5);
    QCOMPARE(button->Caption(), QStringLiteral("Gelişmiş Arama"));
    QVERIFY(!m_search->window());
    // From the unfiltered state the same call opens the search window.
    page->advancedSearch();
    frmSorgu *search = m_search->window();
    QVERIFY(search && search->isVisible());
    child<QLineEdit>(search, "Text_3")->setText(QStringLiteral("ş"));
    // A search for "ş" in the window's Text_3 leaves only Ali on the page.
    search->Ara();
    QCOMPARE(names(page), QStringList{"Ali"});
    QCOMPARE(button->Caption(), QStringLiteral("Tüm Kayıtlar"));
    // With a search result shown, the next call goes back to every contact again.
    page->advancedSearch();
    QCOMPARE(names(page).size(), 5);
    QCOMPARE(button->Caption(), QStringLiteral("Gelişmiş Arama"));

    // A tab change closes an open search window.
    page->advancedSearch();
    QVERIFY(m_search->window());
    // Switching to the second tab closes the open search window.
    child<QTabWidget>(page, "SSTab1")->setCurrentIndex(1);
    QTRY_VERIFY(!m_search->window());
}

void TestPhonebookPage::handOffs()
{
    frmTelDef *page = makePage();
    page->setCurrentContactRow(page->contacts()->rowOfId(m_ayse));
    page->sendSms();
    // The current contact's number goes to frmSMSSend's prmgsmno and, for the report, to
    // frmSMSReport's prm1gsmno.
    QCOMPARE(m_app.pages.frmSMSSend.prmgsmno, QStringLiteral("5322222222"));
    page->smsReport();
    QCOMPARE(m_app.pages.frmSMSReport.prm1gsmno, QStringLiteral("5322222222"));
    // Both pages were attached in the order they were asked.
    QCOMPARE(m_nav.attached, (QStringList{"frmSMSSend", "frmSMSReport"}));
    // From an empty list nothing is handed on, not even the number of before.
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("zzz"));
    page->sendSms();
    page->smsReport();
    // From an empty list both fields end empty, not keeping Ayşe's number from the hand-off above.
    QVERIFY(m_app.pages.frmSMSSend.prmgsmno.isEmpty());
    QVERIFY(m_app.pages.frmSMSReport.prm1gsmno.isEmpty());
}

void TestPhonebookPage::editReturnsToContact()
{
    ContactSeed::many(m_db->db(), 400);
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE TelDef SET cf02=''"))); // a date field here
    frmTelDef *page = makePage();
    const int row = 350; // past the first fetch of rows
    page->setCurrentContactRow(row);
    const qint64 id = page->currentContactId();
    // The handler writes a new surname into Text3 and invokes TavXpButton1's Click, saving the
    // editor.
    onModal([](QDialog *d) {
        d->findChild<QLineEdit *>("Text3")->setText(QStringLiteral("Değişti"));
        QMetaObject::invokeMethod(d->findChild<QWidget *>("TavXpButton1"), "Click");
    });
    page->editContact();
    // After the edit the page returns to the same contact even though it lies beyond the first
    // fetch of rows.
    QCOMPARE(page->currentContactId(), id);
    QCOMPARE(current(page, "Soyad"), QStringLiteral("Değişti"));
    QCOMPARE(child<QLabel>(page, "Label15")->text(), QStringLiteral("Değişti"));

    onModal([](QDialog *d) { d->reject(); });
    // Rejecting the editor opened by double click leaves the page on row 0.
    page->editByDoubleClick(); // back to the first contact
    QCOMPARE(page->currentContactRow(), 0);
}

void TestPhonebookPage::importOpensWizardSeam()
{
    int opened = 0;
    // Counts calls to the import hook; importData must call it exactly once.
    m_app.ctx.openImportWizard = [&opened](QWidget *) { ++opened; };
    frmTelDef *page = makePage();
    page->importData();
    QCOMPARE(opened, 1);
}

void TestPhonebookPage::editorLoadsAndSaves()
{
    QSqlDatabase db = m_db->db();
    const qint64 a = ContactSeed::group(db, "Ankara"), b = ContactSeed::group(db, "Bursa");
    ContactSeed::member(db, m_ali, b);
    frmTelDefKisi editor(m_app.ctx, m_ali);
    QCOMPARE(child<QLineEdit>(&editor, "Text1")->text(), QStringLiteral("5321111111"));
    // MaskEdBox1 shows Ali's DGun with dots.
    QCOMPARE(child<QLineEdit>(&editor, "MaskEdBox1")->text(), QStringLiteral("01.02.1980"));
    QCOMPARE(child<QLabel>(&editor, "Label16")->text(), QStringLiteral("Poliçe :"));
    // cf02, a "Tarih" field, gets an input mask and shows its date with dots.
    QVERIFY(!child<QLineEdit>(&editor, "cf02")->inputMask().isEmpty());
    QCOMPARE(child<QLineEdit>(&editor, "cf02")->text(), QStringLiteral("01.02.1980"));
    auto *tree = child<QTreeWidget>(&editor, "TreeView1");
    // Both groups are listed; Ankara is unticked and Bursa ticked, matching Ali's single
    // membership.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Checked);
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    child<QPlainTextEdit>(&editor, "Text4")->setPlainText(QStringLiteral("Satır 1\nSatır 2"));
    // Clearing MaskEdBox2 saves EvYil as an empty string.
    child<QLineEdit>(&editor, "MaskEdBox2")->clear();
    QVERIFY(editor.save());
    const auto row = Sql::rows(db, QStringLiteral("SELECT Adres, DGun, EvYil, cf02 FROM TelDef WHERE id=?"), {m_ali});
    // Dates go back to the database as digits only, and the address keeps its line break.
    QCOMPARE(row->first(), (Sql::Row{"Satır 1\nSatır 2", "01021980", "", "01021980"}));
    QCOMPARE(Sql::rows(db, QStringLiteral("SELECT grupid FROM KisiGrup WHERE kisiid=?"), {m_ali})->size(), 1);
    // After swapping the ticks Ali belongs only to Ankara.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT grupid FROM KisiGrup WHERE kisiid=?"), {m_ali})->toLongLong(), a);

    // Id 0 opens the editor for a new contact.
    frmTelDefKisi add(m_app.ctx, 0);
    QCOMPARE(child<QComboBox>(&add, "Combo1")->currentText(), QStringLiteral("İstanbul"));
    // The city box lists 81 entries with İstanbul preselected.
    QCOMPARE(child<QComboBox>(&add, "Combo1")->count(), 81);
    child<QLineEdit>(&add, "Text1")->setText(QStringLiteral("5559998877"));
    QVERIFY(add.save());
    const auto added = Sql::rows(db, QStringLiteral("SELECT Sehir, RejectedNumber, resim FROM TelDef WHERE GsmNo='5559998877'"));
    // A new contact saves the preselected city, RejectedNumber "0" and an empty picture path.
    QCOMPARE(added->first(), (Sql::Row{"İstanbul", "0", ""}));
}

// A custom field's caption with "&" labels its box as written: the label is
// the box's buddy, yet no letter of the caption becomes a shortcut.
void TestPhonebookPage::editorCaptionsKeepAmpersands()
{
    QSqlDatabase db = m_db->db();
    // A single & and a doubled && cover both ways an ampersand can be written in a caption.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Ar&Ge Notu', type='Text' WHERE name='cf03'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Kar && Zarar', type='Text' WHERE name='cf04'")));
    frmTelDefKisi editor(m_app.ctx, m_ali);
    for (const auto &[name, box, caption] : {std::tuple{"Label17", "cf03", "Ar&Ge Notu :"},
                                             std::tuple{"Label18", "cf04", "Kar && Zarar :"}}) {
        auto *label = child<QLabel>(&editor, name);
        QCOMPARE(label->buddy(), child<QLineEdit>(&editor, box));
        // No letter of either caption becomes a keyboard mnemonic.
        QVERIFY2(QKeySequence::mnemonic(label->text()).isEmpty(), name);
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(label);
        QVERIFY(said);
        // The accessible name is the caption as written, ampersands included.
        QCOMPARE(said->text(QAccessible::Name), QString::fromUtf8(caption));
    }
}

void TestPhonebookPage::editorRefusals()
{
    frmTelDefKisi editor(m_app.ctx, m_ayse);
    // Ali's number typed into Ayşe's editor must be refused as a duplicate.
    child<QLineEdit>(&editor, "Text1")->setText(QStringLiteral("5321111111"));
    QVERIFY(!editor.save());
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Bu Numara Daha Önce Kaydedilmiş. Lütfen Kontrol Ediniz"));
    QCOMPARE(m_app.prompt.last()->title, QStringLiteral("Kayıt Yapılamıyor"));
    child<QLineEdit>(&editor, "Text1")->setText(QStringLiteral("5322222222"));
    // 31 February is no date, so the save is refused with the date message.
    QTest::keyClicks(child<QLineEdit>(&editor, "MaskEdBox1"), QStringLiteral("31021980"));
    QVERIFY(!editor.save());
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz"));
    // Focus goes back to the box holding the wrong date.
    QCOMPARE(editor.focusWidget(), child<QLineEdit>(&editor, "MaskEdBox1"));
    // Ayşe's DGun remains empty: nothing from either refused save was written.
    QCOMPARE(Sql::scalar(m_db->db(), QStringLiteral("SELECT DGun FROM TelDef WHERE id=?"), {m_ayse})->toString(), QString());
}

// A value an import kept in a date column because it is no date ("sonra
// bakılacak", a US-style day) survives the contact being opened and saved
// with its box untouched; a date an import left in another form is saved as
// its day; a box the user clears or types into is what the user decided.
void TestPhonebookPage::editorKeepsWhatIsNoDate_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // empty: untouched; "-": cleared
    QTest::addColumn<QString>("saved");
    const QString later = QStringLiteral("sonra bakılacak");
    // Each row is repeated for the two masked boxes bound to DGun and EvYil and for the date
    // custom field cf02.
    for (const auto &[column, box] : {std::pair{"DGun", "MaskEdBox1"}, std::pair{"EvYil", "MaskEdBox2"},
                                      std::pair{"cf02", "cf02"}}) {
        // Tags combine column and case, such as "DGun words untouched", so each row name is
        // unique.
        const auto row = [&](const char *tag, const QString &stored, const QString &typed, const QString &saved) {
            QTest::addRow("%s %s", column, tag)
                << QString::fromLatin1(column) << QString::fromLatin1(box) << stored << typed << saved;
        };
        row("words untouched", later, QString(), later);
        row("US day untouched", QStringLiteral("12/17/2026"), QString(), QStringLiteral("12/17/2026"));
        row("year untouched", QStringLiteral("2026"), QString(), QStringLiteral("2026"));
        row("digits untouched", QStringLiteral("1712"), QString(), QStringLiteral("1712"));
        row("words cleared", later, QStringLiteral("-"), QString());
        row("words retyped", later, QStringLiteral("17122026"), QStringLiteral("17122026"));
        // A date in d.m.yyyy form is saved as its day in digits: 7.3.2026 becomes 07032026.
        row("d.m.yyyy untouched", QStringLiteral("7.3.2026"), QString(), QStringLiteral("07032026"));
        row("iso untouched", QStringLiteral("2026-12-17"), QString(), QStringLiteral("17122026"));
        // A stored time part is dropped, leaving only the day as digits.
        row("cell with time untouched", QStringLiteral("17.12.2026 00:00:00"), QString(), QStringLiteral("17122026"));
    }
}

void TestPhonebookPage::editorKeepsWhatIsNoDate()
{
    QFETCH(QString, column);
    QFETCH(QString, box);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QSqlDatabase db = m_db->db();
    // The column name is spliced in with arg because it varies by row and is not a bindable value.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE TelDef SET %1=? WHERE id=?").arg(column), {stored, m_ali}));
    frmTelDefKisi editor(m_app.ctx, m_ali);
    auto *edit = child<QLineEdit>(&editor, box.toLatin1().constData());
    // Every box tested here is masked, so the mask must not destroy a stored value that is no
    // date.
    QVERIFY(!edit->inputMask().isEmpty());
    if (typed == QLatin1String("-")) {
        // The user types into the box and takes it back: the box was edited, and is empty.
        edit->setCursorPosition(0);
        // Typing one digit and taking it back marks the box as edited while leaving it empty,
        // which saves an empty value.
        QTest::keyClick(edit, Qt::Key_1);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(maskedDateValue(edit->text()), QString());
    } else if (!typed.isEmpty()) {
        edit->clear();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, typed);
    }
    // On failure the message of the last prompt shows why the save was refused.
    QVERIFY2(editor.save(), qPrintable(m_app.prompt.last() ? m_app.prompt.last()->text : QString()));
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT %1 FROM TelDef WHERE id=?").arg(column), {m_ali})->toString(), saved);
}

// A field's type changed while the editor is open (from the "Tarih" box's link)
// keeps a stored value that is no date, either way round.
void TestPhonebookPage::editorKeepsNoDateAcrossTypeChanges()
{
    QSqlDatabase db = m_db->db();
    const QString later = QStringLiteral("sonra bakılacak");
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Not', type='Text' WHERE name='cf03'")));
    // The same words are stored in cf02, a date field, and in cf03, a text field.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE TelDef SET cf02=?, cf03=? WHERE id=?"), {later, later, m_ali}));
    frmTelDefKisi editor(m_app.ctx, m_ali);
    QVERIFY(!child<QLineEdit>(&editor, "cf02")->inputMask().isEmpty());
    QVERIFY(child<QLineEdit>(&editor, "cf03")->inputMask().isEmpty());
    // Writes both types, then clicks the editor's link; the dialog it opens is rejected and the
    // editor reflects the new types.
    const auto changeTypes = [&](const char *cf02, const char *cf03) {
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET type=? WHERE name='cf02'"), {QString::fromUtf8(cf02)}));
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET type=? WHERE name='cf03'"), {QString::fromUtf8(cf03)}));
        onModal([](QDialog *d) { d->reject(); });
        emit child<zib_link_button>(&editor, "zib_link_button1")->LinkClick();
    };
    changeTypes("Text", "Tarih");
    // cf02 turned into text loses its mask and shows the stored words whole.
    QVERIFY(child<QLineEdit>(&editor, "cf02")->inputMask().isEmpty());
    QCOMPARE(child<QLineEdit>(&editor, "cf02")->text(), later);
    // cf03 turned into a date gains a mask.
    QVERIFY(!child<QLineEdit>(&editor, "cf03")->inputMask().isEmpty());
    changeTypes("Tarih", "Text");
    // Switching back, cf03 still holds the words rather than a masked remnant of them.
    QCOMPARE(child<QLineEdit>(&editor, "cf03")->text(), later);
    changeTypes("Text", "Tarih");
    QVERIFY(editor.save());
    const auto row = Sql::rows(db, QStringLiteral("SELECT cf02, cf03 FROM TelDef WHERE id=?"), {m_ali});
    // After three type changes and a save, both columns still hold the words unchanged.
    QCOMPARE(row->first(), (Sql::Row{later, later}));
}

void TestPhonebookPage::editorDigitsOnly()
{
    frmTelDefKisi editor(m_app.ctx, 0);
    auto *box = child<QLineEdit>(&editor, "Text1");
    // Non-digit characters are dropped as typed: "5a3-2 +1" leaves 5321.
    QTest::keyClicks(box, QStringLiteral("5a3-2 +1"));
    QCOMPARE(box->text(), QStringLiteral("5321"));
    QTest::keyClicks(box, QStringLiteral("12345678"));
    // The box stops at ten digits: 5321 plus 123456 fills it, and the last two keys are ignored.
    QCOMPARE(box->text(), QStringLiteral("5321123456")); // no eleventh digit
}

// A keyboard user fills the editor without the mouse: it opens in "Gsm No",
// Tab leaves the address box (a line break stays a line break, no tab is typed)
// and reaches "İl", Enter saves as "Tamam" does, Escape leaves without saving.
void TestPhonebookPage::editorByKeys()
{
    frmTelDefKisi editor(m_app.ctx, 0);
    editor.show();
    editor.activateWindow();
    // The window must be active for focus and key events to reach the widgets.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The editor opens with focus in the GSM number box.
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&editor, "Text1"));
    const auto type = [](const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); };
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    };
    type(QStringLiteral("5321234567"));
    key(Qt::Key_Tab);
    type(QStringLiteral("Cagri")); // keyClicks types ASCII only
    key(Qt::Key_Tab);
    type(QStringLiteral("Ozturk"));
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QPlainTextEdit>(&editor, "Text4"));
    type(QStringLiteral("Ataturk Cad. 1"));
    // Return inside the address box inserts a line break rather than saving.
    key(Qt::Key_Return);
    type(QStringLiteral("Kizilay"));
    key(Qt::Key_Tab);
    auto *city = child<QComboBox>(&editor, "Combo1");
    // Focus may land on the combo box or on a child of it, such as an editable combo's line edit.
    QVERIFY(QApplication::focusWidget() == city || city->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(child<QPlainTextEdit>(&editor, "Text4")->toPlainText(), QStringLiteral("Ataturk Cad. 1\nKizilay"));
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&editor, "Text6"));
    type(QStringLiteral("3121234567"));
    // Return outside the address box saves, as the OK button does.
    key(Qt::Key_Return);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(!editor.isVisible());
    const auto row = Sql::rows(m_db->db(), QStringLiteral("SELECT Ad, Soyad, Adres, Telefon FROM TelDef WHERE GsmNo=?"),
                               {QStringLiteral("5321234567")});
    QVERIFY(row && row->size() == 1);
    QCOMPARE(row->first(), (Sql::Row{"Cagri", "Ozturk", "Ataturk Cad. 1\nKizilay", "3121234567"}));

    frmTelDefKisi other(m_app.ctx, 0);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    type(QStringLiteral("5329998877"));
    // Escape closes the second editor without saving its number.
    key(Qt::Key_Escape);
    QCOMPARE(other.result(), int(QDialog::Rejected));
    QVERIFY(!other.isVisible());
    QCOMPARE(Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo='5329998877'"))->toInt(), 0);
}

void TestPhonebookPage::customFieldDialogByName()
{
    QSqlDatabase db = m_db->db();
    // Re-inserting the fields in descending name order means the dialog cannot rely on insertion
    // order to find each field.
    auto rows = Sql::rows(db, QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY name DESC"));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    for (const Sql::Row &r : *rows)
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO CustomFields VALUES (?,?,?)"), r));
    frmCustomFieldChange dialog(m_app.ctx);
    QCOMPARE(child<QLineEdit>(&dialog, "Text10")->text(), QStringLiteral("Poliçe")); // row 2 is cf02
    QCOMPARE(child<QComboBox>(&dialog, "Combo2")->currentText(), QStringLiteral("Tarih"));
    child<QLineEdit>(&dialog, "Text9")->setText(QStringLiteral("Kan'ı"));
    // The caption box allows at most 12 characters.
    QCOMPARE(child<QLineEdit>(&dialog, "Text9")->maxLength(), 12);
    child<QComboBox>(&dialog, "Combo3")->setCurrentText(QStringLiteral("Sayı"));
    QVERIFY(dialog.save());
    // at(1) is cf02's Poliçe and at(9) keeps its default caption, so load returns the fields by
    // name despite the reversed insertion.
    const auto fields = *CustomFieldStore(db).load();
    QCOMPARE(fields.at(0).caption, QStringLiteral("Kan'ı"));
    QCOMPARE(fields.at(1).caption, QStringLiteral("Poliçe"));
    QCOMPARE(fields.at(2).type, QStringLiteral("Sayı"));
    QCOMPARE(fields.at(9).caption, QStringLiteral("Özel Tanım10"));
    // Saving a caption with an apostrophe raised no prompt.
    QVERIFY(m_app.prompt.shown.isEmpty());
}

void TestPhonebookPage::numberColumnsShowWholeNumbers_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("points");
    // DataGrid1 holds the GSM number in column 1 and DataGrid3 in column 0; each is tried at 7, 9
    // and 14 points, six rows in all.
    for (const auto &[grid, column] : {std::pair{"DataGrid1", 1}, std::pair{"DataGrid3", 0}}) {
        for (int points : {7, 9, 14})
            QTest::addRow("%s-%dpt", grid, points) << grid << column << points;
    }
}

// The contacts' and the members' number columns show a whole number and their
// caption at the page's font, laid out anew by a keystroke of the name filter
// and by choosing a group.
void TestPhonebookPage::numberColumnsShowWholeNumbers()
{
    QFETCH(QString, grid);
    QFETCH(int, column);
    QFETCH(int, points);
    QSqlDatabase db = m_db->db();
    const qint64 group = ContactSeed::group(db, QStringLiteral("Ankara"));
    ContactSeed::member(db, m_ali, group);
    ContactSeed::member(db, m_ayse, group);
    frmTelDef *page = makePage();
    // DataGrid3 lives on the groups tab, so that tab is shown before its grid is measured.
    if (grid == QLatin1String("DataGrid3"))
        showGroupsTab(page);
    auto *view = child<QTableView>(page, qPrintable(grid));
    QFont font = view->font();
    font.setPointSize(points);
    view->setFont(font);
    // The header gets the same font, so the caption must fit at that size too.
    view->horizontalHeader()->setFont(font);
    child<QLineEdit>(page, "Text1")->setText(QStringLiteral("a"));
    // The keystroke and Grid2Ayar lay the columns out again at the new font size.
    page->Grid2Ayar();
    QCOMPARE(view->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
    // Both Ankara members, Ali and Ayşe, match "a", so each grid holds two rows.
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(view->font().pointSize(), points);
    QVERIFY(cellShows(view, column, QStringLiteral("5322222222")));
    QVERIFY(headerShows(view, column, QStringLiteral("GsmNo")));
    QVERIFY(!view->isColumnHidden(column));
}

void TestPhonebookPage::contactGoneBeforeEdit_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Kişi Düzelt") << false;
    QTest::newRow("double click") << true;
}

// Another program deleted the contact after the list was read: "Kişi Düzelt"
// opens no editor, shows the list as it is now and says why, in one box.
void TestPhonebookPage::contactGoneBeforeEdit()
{
    QFETCH(bool, doubleClick);
    frmTelDef *page = makePage();
    page->setCurrentContactRow(names(page).indexOf(QStringLiteral("Ayşe")));
    QCOMPARE(page->currentContactId(), m_ayse);
    // The delete happens outside the page, after its list was read.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("DELETE FROM TelDef WHERE id=?"), {m_ayse}));
    bool editorShown = false;
    // Records whether any editor opened; it must not.
    onModal([&editorShown](QDialog *d) {
        editorShown = true;
        d->reject();
    });
    // Cleared so the single box checked below is the only one counted.
    m_app.prompt.clear();
    if (doubleClick)
        page->editByDoubleClick();
    else
        page->editContact();
    QVERIFY(!editorShown);
    QCOMPARE(m_app.prompt.shown.size(), 1);
    QCOMPARE(m_app.prompt.last()->text, QStringLiteral("Kişi silinmiş; liste yenilendi."));
    QVERIFY(!names(page).contains(QStringLiteral("Ayşe")));
    // The list was read again and now holds the other four contacts.
    QCOMPARE(names(page).size(), 4);
    QVERIFY(page->window()->isVisible() || !page->isVisible()); // nothing was hidden for an editor
}

void TestPhonebookPage::contactGoneUnderTheEditor_data()
{
    QTest::addColumn<bool>("saveAsNew");
    QTest::newRow("saved as a new contact") << true;
    QTest::newRow("kept in the open editor") << false;
}

// The contact is deleted while its editor is open: "Tamam" writes nothing into
// thin air (no memberships of a contact that is not there) and loses nothing
// typed: the user saves it as a new contact, or the editor stays as it was.
void TestPhonebookPage::contactGoneUnderTheEditor()
{
    QFETCH(bool, saveAsNew);
    QSqlDatabase db = m_db->db();
    const qint64 g = ContactSeed::group(db, "Ankara");
    ContactSeed::member(db, m_ali, g);
    frmTelDefKisi editor(m_app.ctx, m_ali);
    // The editor opened normally before the contact disappeared.
    QCOMPARE(editor.opened(), frmTelDefKisi::Opened::Ready);
    // Memberships are removed before the contact itself.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup WHERE kisiid=?"), {m_ali}));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM TelDef WHERE id=?"), {m_ali}));
    child<QLineEdit>(&editor, "Text3")->setText(QStringLiteral("Yazılan Soyad"));
    m_app.prompt.clear();
    m_app.prompt.queueAnswer(saveAsNew ? Prompt::Answer::Yes : Prompt::Answer::No);
    // save succeeds only when the user agrees to save as a new contact.
    QCOMPARE(editor.save(), saveAsNew);
    QCOMPARE(m_app.prompt.shown.size(), 1);
    QCOMPARE(m_app.prompt.last()->buttons, Prompt::Buttons::YesNo);
    QVERIFY2(m_app.prompt.last()->text.contains(QStringLiteral("silinmiş")), qPrintable(m_app.prompt.last()->text));
    // No membership was written for the deleted id in either case.
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM KisiGrup WHERE kisiid=?"), {m_ali})->toInt(), 0);
    if (saveAsNew) {
        QVERIFY(editor.contactId() != m_ali);
        QCOMPARE(singleRowTexts(db, QStringLiteral("SELECT GsmNo, Ad, Soyad FROM TelDef WHERE id=?"), {editor.contactId()}),
                 (QStringList{"5321111111", "Ali", "Yazılan Soyad"}));
        // The Ankara membership the editor loaded goes to the new contact.
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT grupid FROM KisiGrup WHERE kisiid=?"), {editor.contactId()})
                     ->toLongLong(),
                 g);
    } else {
        // Answering No writes nothing and leaves the typed surname in the editor.
        QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo='5321111111'"))->toInt(), 0);
        QCOMPARE(child<QLineEdit>(&editor, "Text3")->text(), QStringLiteral("Yazılan Soyad"));
    }
}

void TestPhonebookPage::fileMovedAwayOneBox_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("open") << "open";
    QTest::newRow("Kişi Ekle") << "add";
    QTest::newRow("Kişi Düzelt") << "edit";
}

// data.mdb moved away while the program runs: each step says so in one box,
// in our words with the database's reason, never a driver's text.
void TestPhonebookPage::fileMovedAwayOneBox()
{
    QFETCH(QString, step);
    // For "open" the page is made only after the file is moved; the other steps start from a page
    // already open.
    frmTelDef *page = step == u"open" ? nullptr : makePage();
    const QString moved = m_db->path() + QStringLiteral(".away");
    QVERIFY(QFile::rename(m_db->path(), moved));
    // Moves the file back on every exit, including a failed check, so later cases find the
    // database in place.
    auto back = qScopeGuard([&] { QFile::rename(moved, m_db->path()); });
    bool editorShown = false;
    onModal([&editorShown](QDialog *d) {
        editorShown = true;
        d->reject();
    });
    m_app.prompt.clear();
    if (step == u"open")
        page = makePage();
    else if (step == u"add")
        page->addContact();
    else
        page->editContact();
    QVERIFY(!editorShown);
    QCOMPARE(m_app.prompt.shown.size(), 1);
    const auto *box = m_app.prompt.last();
    // Exactly one critical box whose text names the missing data file and carries no driver text.
    QCOMPARE(box->icon, Prompt::Icon::Critical);
    QVERIFY2(box->text.startsWith(QStringLiteral("Tanımlan")), qPrintable(box->text));
    QVERIFY2(box->text.contains(QStringLiteral("Veri dosyası yerinde yok: ")), qPrintable(box->text));
    QVERIFY2(!box->text.contains(QStringLiteral("Driver")), qPrintable(box->text));
}

// Creates the application and runs every test slot of TestPhonebookPage.
QTEST_MAIN(TestPhonebookPage)
#include "tst_phonebookpage.moc"
