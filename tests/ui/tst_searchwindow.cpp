/*
 * Tests the advanced search window frmSorgu, opened through a SearchWindowHost for a HostPage that
 * holds a ContactListModel and grid the way a calling page does. init builds a new test database
 * for each test, wires the ScriptedPrompt and a FakeClock fixed at 15 March 2024 10:00 into the
 * AppContext, seeds four contacts and turns cf02 into a date field. Each test fills the window's
 * child widgets by object name, calls Ara, and checks the page's rows, the caption that only
 * onSearched changes, the prompt texts and whether the host's window has closed. cleanup tears the
 * host down and flushes deferred deletes before the database goes.
 */
#include "core/db/sqlutil.h"
#include "support/signwaits.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "support/contactseed.h"
#include "support/gridfit.h"
#include "support/seededrun.h"
#include "core/db/customfieldstore.h"
#include "core/text/turkishtext.h"
#include "support/testdatabase.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/criteriapanel.h"
#include "ui/placeholdermenu.h"
#include "ui/searchwindow.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeySequence>
#include <QMenu>
#include <QLineEdit>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>

// A page that shows a contact list the way the phone book does.
class HostPage : public QWidget
{
public:
    // The order clause sorts by first name under the TR collation, then by id; the expected lists
    // in these tests and the sort in araGivesTheRowsOfAWholeRead follow this order.
    explicit HostPage(const QString &select = QStringLiteral("SELECT * FROM TelDef"))
        : model(select, QStringLiteral("Ad COLLATE TR, id"))
    {
        grid = new QTableView(this);
        model.reload();
        grid->setModel(&model);
    }
    // The binding hands the host raw pointers to this page, its model and grid; onSearched is the
    // only thing that changes caption, so a caption still at its first value means no search
    // completed.
    SearchBinding binding(const QString &name = QStringLiteral("frmTelDef"))
    {
        SearchBinding b;
        b.frmGelen = this;
        b.frmName = name;
        b.rsGelen = &model;
        b.grdGelen = grid;
        b.onSearched = [this] { caption = QStringLiteral("Tüm Kayıtlar"); };
        return b;
    }
    // Reads the Ad column row by row in the model's current order, so the result reflects both the
    // sort and any filter.
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.value(r, QStringLiteral("Ad")).toString();
        return out;
    }
    ContactListModel model;
    QTableView *grid = nullptr;
    // Stays at this value whenever a search is refused, fails or the window is closed without one.
    QString caption = QStringLiteral("Gelişmiş Arama");
};

class TestSearchWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listModelIsSound();
    void araNarrowsAndCloses();
    void secondAraReplacesFirst();
    void nothingTickedShowsAll();
    void refusedKeepsWindowAndList();
    void failureShowsItsBox();
    void typingTicks();
    void captionsByColumnName();
    void ampersandsInCaptionsStayText();
    void dateMaskYieldsStoredForm();
    void layoutsByCaller_data();
    void layoutsByCaller();
    void numberColumnFitsItsFont_data();
    void numberColumnFitsItsFont();
    void callerGoneIsHarmless();
    void kapatOnlyCloses();
    void freshShowLoadsAnew();
    void longListNarrowsWithTheWindowPainting();
    void araGivesTheRowsOfAWholeRead();

private:
    frmSorgu *open(HostPage &page, const QString &name = QStringLiteral("frmTelDef"));
    // Looks a widget up by object name; a missing name gives null, and the test then crashes on
    // use instead of failing cleanly.
    template<class T> T *child(frmSorgu *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

    std::unique_ptr<TestDatabase> m_db;
    ScriptedPrompt m_prompt;
    // Fixed to 15 March 2024, the date DTPicker_3 must start on in dateMaskYieldsStoredForm.
    FakeClock m_clock{QDateTime(QDate(2024, 3, 15), QTime(10, 0))};
    AppContext m_ctx;
    // Rebuilt in each init, so no window survives from one test into the next.
    std::unique_ptr<SearchWindowHost> m_host;
};

void TestSearchWindow::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    m_prompt.clear();
    // The prompt and clock go into the context before the host is built from it; the host then
    // becomes the context's search entry.
    m_ctx.prompt = &m_prompt;
    m_ctx.clock = &m_clock;
    m_host = std::make_unique<SearchWindowHost>(m_ctx);
    m_ctx.search = m_host.get();
    QSqlDatabase db = m_db->db();
    // cf02 becomes a date field captioned Poliçe, which gives its box an input mask and lets it
    // match Alper's stored 01022020.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'")));
    // Ali and İsmail share 15 March as birthday in different years and both live in Ankara;
    // Alper's name also starts with "al"; Zeki's surname carries a quote and his number is the
    // only one starting with 55.
    const QList<QVariantMap> seed = {
        {{"GsmNo", "5320000001"}, {"Ad", "Ali"}, {"Soyad", "Şahin"}, {"Sehir", "Ankara"}, {"DGun", "15031980"}},
        {{"GsmNo", "5330000002"}, {"Ad", "Alper"}, {"Soyad", "Kaya"}, {"Sehir", "İzmir"}, {"cf02", "01022020"}},
        {{"GsmNo", "5420000003"}, {"Ad", "İsmail"}, {"Soyad", "Sağlam"}, {"Sehir", "Ankara"}, {"DGun", "15032001"}},
        {{"GsmNo", "5550000004"}, {"Ad", "Zeki"}, {"Soyad", "O'Brien"}, {"Sehir", "Van"}},
    };
    for (const QVariantMap &m : seed)
        QVERIFY(ContactSeed::contact(db, m) > 0);
}

void TestSearchWindow::cleanup()
{
    // The host and its window must go before the database: sendPostedEvents delivers the pending
    // deleteLater calls so nothing still holds a query when m_db is reset.
    m_host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_db.reset();
}

frmSorgu *TestSearchWindow::open(HostPage &page, const QString &name)
{
    return m_host->show(page.binding(name));
}

void TestSearchWindow::listModelIsSound()
{
    HostPage page;
    // The tester watches every signal the model emits through the sort, filter and reload below,
    // and fails on any inconsistent one.
    QAbstractItemModelTester tester(&page.model);
    QCOMPARE(page.names(), (QStringList{"Ali", "Alper", "İsmail", "Zeki"})); // Turkish order
    QVERIFY(page.model.sortByColumn(page.model.record().indexOf("Soyad")));
    QCOMPARE(page.names(), (QStringList{"Alper", "Zeki", "İsmail", "Ali"})); // Kaya, O'Brien, Sağlam, Şahin
    // The lower-case prefix "ank" must match "Ankara", so the prefix match ignores case.
    QVERIFY(page.model.setConditions({{QStringLiteral("Sehir"), ContactCondition::Op::Prefix, QStringLiteral("ank")}}));
    QCOMPARE(page.model.countInSql(), 2);
    QCOMPARE(page.names(), (QStringList{"İsmail", "Ali"})); // the sort stays under a filter
    // After reload the count is back to 4 and Ali is first again, whereas the Soyad sort would put
    // Alper first: reload drops both the condition and the sort.
    QVERIFY(page.model.reload());
    QCOMPARE(page.model.countInSql(), 4);
    QCOMPARE(page.names().first(), QStringLiteral("Ali"));
    // The third seeded contact, İsmail, sits at row 2 in the order Ali, Alper, İsmail, Zeki; an id
    // that is not in the list gives -1.
    QCOMPARE(page.model.rowOfId(3), 2);
    QCOMPARE(page.model.rowOfId(99), -1);
}

void TestSearchWindow::araNarrowsAndCloses()
{
    HostPage page;
    frmSorgu *w = open(page);
    // "al" matches Ali and Alper; the city criterion is ticked by hand and limits the result to
    // Ankara, which leaves only Ali.
    child<QLineEdit>(w, "Text_2")->setText(QStringLiteral("al"));
    child<QCheckBox>(w, "Check_4")->setChecked(true);
    child<QComboBox>(w, "Combo1")->setCurrentText(QStringLiteral("Ankara"));
    w->Ara();
    QCOMPARE(page.names(), QStringList{"Ali"});
    QCOMPARE(page.caption, QStringLiteral("Tüm Kayıtlar"));
    QVERIFY(m_prompt.shown.isEmpty());
    // Closing may be deferred, so the check retries until the host reports no window.
    QTRY_VERIFY(!m_host->window());
}

void TestSearchWindow::secondAraReplacesFirst()
{
    HostPage page;
    frmSorgu *w = m_host->show(page.binding(QStringLiteral("frmKaySMS")));
    // "ŞA" must match the surname Şahin despite the case and the Turkish letter.
    child<QLineEdit>(w, "Text_3")->setText(QStringLiteral("ŞA"));
    w->Ara();
    QCOMPARE(page.names(), QStringList{"Ali"});
    w = m_host->show(page.binding(QStringLiteral("frmKaySMS")), false);
    // "55" matches only 5550000004; getting Zeki alone shows that each search replaces the model's
    // conditions instead of adding to the last ones.
    child<QLineEdit>(w, "Text_1")->setText(QStringLiteral("55"));
    w->Ara();
    QCOMPARE(page.names(), QStringList{"Zeki"}); // not "Şahin and 55"
}

void TestSearchWindow::nothingTickedShowsAll()
{
    HostPage page;
    // A filter set before the window opens must be lifted by a search with nothing ticked.
    page.model.setConditions({{QStringLiteral("Ad"), ContactCondition::Op::Prefix, QStringLiteral("Z")}});
    frmSorgu *w = open(page);
    w->Ara();
    QCOMPARE(page.names().size(), 4);
    QCOMPARE(page.caption, QStringLiteral("Tüm Kayıtlar"));
    QTRY_VERIFY(!m_host->window());
}

void TestSearchWindow::refusedKeepsWindowAndList()
{
    HostPage page;
    page.model.setConditions({{QStringLiteral("Ad"), ContactCondition::Op::Prefix, QStringLiteral("Z")}});
    frmSorgu *w = open(page);
    // Ticking a box by hand with an empty text box is refused; Check_3 is also ticked and empty,
    // yet only the Ad message shows.
    child<QCheckBox>(w, "Check_2")->setChecked(true); // ticked by hand, no value
    child<QCheckBox>(w, "Check_3")->setChecked(true);
    w->Ara();
    QCOMPARE(m_prompt.texts(), QStringList{"Ad Boş Geçilemez"});
    QCOMPARE(w->focusWidget(), child<QLineEdit>(w, "Text_2"));
    QVERIFY(m_host->window() == w && w->isVisible());
    // The Z filter set above is gone although the search was refused, and the unchanged caption
    // shows onSearched was not called.
    QCOMPARE(page.names().size(), 4); // unfiltered by step 1
    QCOMPARE(page.caption, QStringLiteral("Gelişmiş Arama"));
}

void TestSearchWindow::failureShowsItsBox()
{
    HostPage page;
    frmSorgu *w = open(page);
    // The field was renamed after the window loaded: its caption matches no row.
    QVERIFY(Sql::exec(m_db->db(), QStringLiteral("UPDATE CustomFields SET caption='Yeni' WHERE name='cf01'")));
    // The window still knows cf01 by its old caption, which no longer matches any row, so building
    // the search fails with the critical box and the window and list stay as they were.
    child<QLineEdit>(w, "cf_01")->setText(QStringLiteral("x"));
    w->Ara();
    QCOMPARE(m_prompt.texts(), QStringList{"Bir Hata Oluştu. Lütfen Tekrar Deneyiniz"});
    QCOMPARE(m_prompt.last()->icon, Prompt::Icon::Critical);
    QVERIFY(m_host->window() == w);
    QCOMPARE(page.names().size(), 4);
}

void TestSearchWindow::typingTicks()
{
    HostPage page;
    frmSorgu *w = open(page);
    // Each pair names a text box and the check box it drives: typing one letter must tick it and
    // clearing the text must untick it.
    for (const char *pair : {"Text_1:Check_1", "Text_2:Check_2", "Text_3:Check_3", "cf_05:cfl_05"}) {
        const QStringList p = QString::fromLatin1(pair).split(':');
        auto *box = w->findChild<QLineEdit *>(p[0]);
        auto *check = w->findChild<QCheckBox *>(p[1]);
        box->setText(QStringLiteral("a"));
        QVERIFY2(check->isChecked(), pair);
        box->clear();
        QVERIFY2(!check->isChecked(), pair);
    }
}

void TestSearchWindow::captionsByColumnName()
{
    QSqlDatabase db = m_db->db();
    // The rows are read in reverse name order and inserted again, so the table's row order no
    // longer follows the names; the captions must still land on the check box of their own column.
    auto rows = Sql::rows(db, QStringLiteral("SELECT name, caption, type FROM CustomFields ORDER BY name DESC"));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    // The insert has no column list and binds name, caption and type in that order, so it relies
    // on the table having exactly these three columns.
    for (const Sql::Row &r : *rows)
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO CustomFields VALUES (?,?,?)"), r));
    HostPage page;
    frmSorgu *w = open(page);
    QCOMPARE(child<QCheckBox>(w, "cfl_01")->text(), QStringLiteral("Özel Tanım1"));
    QCOMPARE(child<QCheckBox>(w, "cfl_02")->text(), QStringLiteral("Poliçe"));
    QCOMPARE(child<QCheckBox>(w, "cfl_10")->text(), QStringLiteral("Özel Tanım10"));
    // Only the date-typed cf02 gets an input mask; the text field cf01 has none.
    QVERIFY(!child<QLineEdit>(w, "cf_02")->inputMask().isEmpty());
    QVERIFY(child<QLineEdit>(w, "cf_01")->inputMask().isEmpty());

    // With CustomFields empty, opening the window must report a damaged database through the
    // prompt.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM CustomFields")));
    m_host->show(page.binding());
    QCOMPARE(m_prompt.texts(), QStringList{"Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"});
}

void TestSearchWindow::dateMaskYieldsStoredForm()
{
    HostPage page;
    frmSorgu *w = open(page);
    auto *box = child<QLineEdit>(w, "cf_02");
    // Typing through the date mask must still tick cfl_02, and the criterion's value is the digits
    // alone, the same ddMMyyyy form the table stores; custom[1] is cf02 since the list starts at
    // cf01.
    QTest::keyClicks(box, QStringLiteral("01022020"));
    QVERIFY(child<QCheckBox>(w, "cfl_02")->isChecked());
    auto *panel = w->findChild<CriteriaPanel *>();
    QCOMPARE(panel->criteria().custom[1].value, QStringLiteral("01022020"));
    w->Ara();
    QCOMPARE(page.names(), QStringList{"Alper"});

    // Birthday by day and month, the picker starting on today.
    w = open(page);
    QCOMPARE(child<QDateEdit>(w, "DTPicker_3")->date(), QDate(2024, 3, 15));
    // Check_5 with Check_7 searches the birthday by day and month only: 15 March matches Ali
    // (1980) and İsmail (2001) despite the years.
    child<QCheckBox>(w, "Check_5")->setChecked(true);
    child<QCheckBox>(w, "Check_7")->setChecked(true);
    w->Ara();
    QCOMPARE(page.names(), (QStringList{"Ali", "İsmail"}));
}

// The two name columns after the number: in the lists of these three columns
// only they share what the number leaves (widths 0); the members' list, which
// has more columns, keeps their designed widths.
static void checkNameColumns(const QTableView *grid, int number, const QList<int> &widths)
{
    // Checks the two columns right after the number: a width of 0 means the column must stretch,
    // any other value must be met exactly.
    for (int i = 1; i < 3; ++i) {
        if (widths.at(i) == 0)
            QCOMPARE(grid->horizontalHeader()->sectionResizeMode(number + i), QHeaderView::Stretch);
        else
            QCOMPARE(grid->columnWidth(number + i), widths.at(i));
    }
}

void TestSearchWindow::layoutsByCaller_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<QList<int>>("widths");
    // Each row gives the columns that stay visible (an empty list keeps every column) and the
    // designed widths of the number column and the next two.
    QTest::newRow("phone-book") << "frmTelDef" << QList<int>{1, 2, 3} << QList<int>{70, 0, 0};
    QTest::newRow("send-to-records") << "frmKaySMS" << QList<int>{1, 2, 3} << QList<int>{80, 0, 0};
    QTest::newRow("group-members") << "frmTelDefGrup" << QList<int>{} << QList<int>{73, 113, 113};
}

void TestSearchWindow::layoutsByCaller()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, visible);
    QFETCH(QList<int>, widths);
    HostPage page;
    open(page, name)->Ara();
    // With no visible list, column 0 is treated as the number column; otherwise the first visible
    // column is.
    const int first = visible.isEmpty() ? 0 : visible.first();
    for (int c = 0; c < page.model.columnCount(); ++c) {
        const bool shown = visible.isEmpty() || visible.contains(c);
        QCOMPARE(page.grid->isColumnHidden(c), !shown);
    }
    // The number column is the designed width at least, wider where its values need it.
    QVERIFY(page.grid->columnWidth(first) >= widths.at(0));
    checkNameColumns(page.grid, first, widths);
}

// Every layout's number column shows a whole number and its caption at the
// grid's font, from the font alone: an empty list gets the same width.
void TestSearchWindow::numberColumnFitsItsFont_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QList<int>>("widths"); // the number column's, then the next two (0: they stretch)
    // Each layout is tried at 7, 9 and 14 points and once more at 14 points over an empty table,
    // twelve rows in all.
    const QList<std::pair<const char *, QList<int>>> layouts = {
        {"phone-book", {70, 0, 0}}, {"send-to-records", {80, 0, 0}}, {"group-members", {73, 113, 113}}};
    for (const auto &[layout, widths] : layouts) {
        for (int points : {7, 9, 14})
            QTest::addRow("%s-%dpt", layout, points) << layout << points << false << widths;
        QTest::addRow("%s-14pt-empty-list", layout) << layout << 14 << true << widths;
    }
}

void TestSearchWindow::numberColumnFitsItsFont()
{
    QFETCH(QString, layout);
    QFETCH(int, points);
    QFETCH(bool, empty);
    QFETCH(QList<int>, widths);
    // Over an empty table the width cannot come from the cells, so it must come from the font
    // alone.
    if (empty)
        QVERIFY(Sql::exec(m_db->db(), QStringLiteral("DELETE FROM TelDef")));
    // The members' list starts with the number, the other two with the id.
    const bool members = layout == QLatin1String("group-members");
    HostPage page(members ? QStringLiteral("SELECT GsmNo, Ad, Soyad, id FROM TelDef") : QStringLiteral("SELECT * FROM TelDef"));
    const int number = members ? 0 : 1;
    QFont font = page.grid->font();
    font.setPointSize(points);
    page.grid->setFont(font);
    page.grid->horizontalHeader()->setFont(font);
    // The 300 set here must be overwritten by the layout call, which the check below the call,
    // under 300, confirms.
    page.grid->setColumnWidth(number, 300); // left from an earlier layout: set anew
    // The three layout functions are static and are applied straight to the grid, with no window
    // open.
    if (layout == QLatin1String("phone-book"))
        frmSorgu::grid1ayar(page.grid);
    else if (members)
        frmSorgu::memberGridLayout(page.grid);
    else
        frmSorgu::Grid2Ayar(page.grid);
    QCOMPARE(page.model.headerData(number, Qt::Horizontal).toString(), QStringLiteral("GsmNo"));
    QVERIFY(page.grid->columnWidth(number) >= widths.at(0));
    QVERIFY(page.grid->columnWidth(number) < 300);
    QVERIFY(headerShows(page.grid, number, QStringLiteral("GsmNo")));
    // The cell check uses a ten-digit number whether or not the table is empty, so the width must
    // suffice for it from the font.
    QVERIFY(cellShows(page.grid, number, QStringLiteral("5550000004")));
    checkNameColumns(page.grid, number, widths);
}

void TestSearchWindow::callerGoneIsHarmless()
{
    auto *page = new HostPage;
    frmSorgu *w = open(*page);
    child<QLineEdit>(w, "Text_2")->setText(QStringLiteral("al"));
    // The page, its model and grid are deleted after the binding has handed their pointers to the
    // host; Ara must then show no box and still close the window.
    delete page; // the page was switched away while the window stayed open
    w->Ara();
    QVERIFY(m_prompt.shown.isEmpty());
    QTRY_VERIFY(!m_host->window());
}

void TestSearchWindow::kapatOnlyCloses()
{
    HostPage page;
    page.model.setConditions({{QStringLiteral("Ad"), ContactCondition::Op::Prefix, QStringLiteral("Z")}});
    frmSorgu *w = open(page);
    // The button is clicked through the meta-object; closing this way must keep the Z filter and
    // leave the caption as it was.
    QMetaObject::invokeMethod(w->findChild<QWidget *>("TavXpButton_2"), "Click");
    QTRY_VERIFY(!m_host->window());
    QCOMPARE(page.names(), QStringList{"Zeki"});
    QCOMPARE(page.caption, QStringLiteral("Gelişmiş Arama"));
}

void TestSearchWindow::freshShowLoadsAnew()
{
    HostPage page;
    frmSorgu *w = open(page);
    child<QLineEdit>(w, "Text_2")->setText(QStringLiteral("al"));
    // Showing again with false returns the same window with its text kept; the default show builds
    // a new, empty window.
    QVERIFY(m_host->show(page.binding(), false) == w); // the sending pages keep what was typed
    QCOMPARE(child<QLineEdit>(w, "Text_2")->text(), QStringLiteral("al"));
    frmSorgu *again = m_host->show(page.binding()); // the phone book: a new load
    QVERIFY(again != w);
    QVERIFY(child<QLineEdit>(again, "Text_2")->text().isEmpty());
    m_host->close(); // what the navigation bar does at a page switch
    QTRY_VERIFY(!m_host->window());
}

// The slots defined below are declared in the class, so placing the test main here does not change
// which tests run.
QTEST_MAIN(TestSearchWindow)

// A phone book longer than is read at once, narrowed by three prefixes: the list
// is counted and read in its order off the GUI thread, the event loop turning.
void TestSearchWindow::longListNarrowsWithTheWindowPainting()
{
    // The table holds more rows than the model reads at once, so the search goes through the
    // longer reading path; with the four seeded contacts the count is n + 4.
    const int n = ContactListModel::ReadWholeUpTo + 5000;
    ContactSeed::many(m_db->db(), n);
    // The expected names are those of the numbers below 10000 that are multiples of ten and whose
    // surname starts with Soyad1, going by the seed's naming.
    QStringList expected; // ContactSeed's names: "Ali<i>" for every tenth
    for (int i = 0; i < 10000; i += 10) {
        if (QStringLiteral("Soyad%1").arg(i).startsWith(QStringLiteral("Soyad1")))
            expected << QStringLiteral("Ali%1").arg(i);
    }
    HostPage page;
    QCOMPARE(page.model.countInSql(), n + 4);
    frmSorgu *w = open(page);
    child<QLineEdit>(w, "Text_1")->setText(QStringLiteral("532000"));
    child<QLineEdit>(w, "Text_2")->setText(QStringLiteral("ali"));
    child<QLineEdit>(w, "Text_3")->setText(QStringLiteral("soyad1"));
    // A zero-interval timer only fires when the event loop runs, so any count above zero shows Ara
    // kept the loop turning while it read.
    int turns = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(0);
    w->Ara();
    tick.stop();
    QVERIFY2(turns > 0, "the event loop did not turn while the long list was narrowed");
    QCOMPARE(page.names().size(), expected.size());
    // Both lists are sorted before comparing, so only the set of names is checked here; the order
    // is covered in araGivesTheRowsOfAWholeRead.
    QStringList names = page.names();
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    QVERIFY(m_prompt.shown.isEmpty());
}

void TestSearchWindow::araGivesTheRowsOfAWholeRead()
{
    // "Ara" with any criteria gives the rows, in their order, that a whole
    // read of TelDef narrowed in C++ gives (Turkish folding on both sides,
    // Turkish order by first name, then id): short lists and lists past what
    // is read at once; every criterion of the panel, alone and together.
    SeededRun run("SEARCH_ROWS_SEED", "SEARCH_ROWS_CASES", 12);
    const QStringList names{QStringLiteral("İsmail"), QStringLiteral("ismail"), QStringLiteral("Ismail"),
                            QStringLiteral("ılgın"),  QStringLiteral("Ali"),    QStringLiteral("alper"),
                            QStringLiteral("Şükrü"),  QStringLiteral("Çağrı"),  QStringLiteral("Cem"),
                            QStringLiteral("Öznur"),  QStringLiteral(""),       QStringLiteral("O'Brien"),
                            QStringLiteral("a%b_c"),  QStringLiteral("Ali Veli")};
    const QStringList cities{QStringLiteral("Ankara"), QStringLiteral("İzmir"), QStringLiteral("Iğdır"),
                             QStringLiteral("Van"), QStringLiteral("")};
    const auto pick = [&run](const QStringList &from) { return from.at(int(run.random.bounded(from.size()))); };
    // One date in eight is empty; the others start from 1 January 1970 plus 0 to 2 days and 0 to
    // 39 years, e.g. 2 days and 10 years give 03011980, so day-and-month searches often match.
    const auto date = [&run] {
        if (run.random.bounded(8) == 0)
            return QStringLiteral("");
        return QDate(1970, 1, 1).addDays(run.random.bounded(3)).addYears(run.random.bounded(40)).toString(
            QStringLiteral("ddMMyyyy"));
    };
    for (int n = 0; n < run.cases; ++n) {
        QSqlDatabase db = m_db->db();
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM TelDef")));
        // Every fourth case (n % 4 == 3) holds 1 to 300 rows more than is read at once; the others
        // hold 0 to 79 rows.
        const int rows = n % 4 == 3 ? ContactListModel::ReadWholeUpTo + 1 + int(run.random.bounded(300))
                                    : int(run.random.bounded(80));
        {
            Sql::Transaction tx(db);
            QVERIFY(tx.begin());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad, Sehir, DGun, EvYil, cf01, cf02) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            for (int r = 0; r < rows; ++r) {
                // A 9-digit zero-padded number after a 5 gives ten digits, e.g. 42 becomes
                // 5000000042.
                q.addBindValue(QStringLiteral("5%1").arg(run.random.bounded(1000000000), 9, 10, QLatin1Char('0')));
                q.addBindValue(pick(names));
                q.addBindValue(pick(names));
                q.addBindValue(pick(cities));
                q.addBindValue(date());
                q.addBindValue(date());
                q.addBindValue(pick(names) + QString::number(run.random.bounded(20)));
                q.addBindValue(date());
                QVERIFY(q.exec());
            }
            QVERIFY(tx.commit());
        }
        // The whole table, read once.
        const auto all = Sql::rows(db, QStringLiteral("SELECT id, GsmNo, Ad, Soyad, Sehir, DGun, EvYil, cf01, cf02 FROM TelDef"));
        QVERIFY(all);
        const QStringList columns{QStringLiteral("id"),   QStringLiteral("GsmNo"), QStringLiteral("Ad"),
                                  QStringLiteral("Soyad"), QStringLiteral("Sehir"), QStringLiteral("DGun"),
                                  QStringLiteral("EvYil"), QStringLiteral("cf01"),  QStringLiteral("cf02")};
        // Returns the value of a random row in the given column, or an empty string when the table
        // is empty.
        const auto sample = [&](int column) {
            return all->isEmpty() ? QString() : all->at(int(run.random.bounded(all->size()))).at(column).toString();
        };

        HostPage page;
        frmSorgu *w = open(page);
        // A prefix of a stored value (so that rows match), in another case at times.
        const auto prefix = [&](int column) {
            QString v = sample(column).left(1 + int(run.random.bounded(4)));
            if (run.random.bounded(2))
                v = v.toUpper();
            return v.isEmpty() ? QStringLiteral("a") : v;
        };
        // An empty or unreadable stored date falls back to 15 March 1980 so that the picker still
        // gets a valid date.
        const auto dateOf = [](const QString &stored) {
            const QDate d = QDate::fromString(stored, QStringLiteral("ddMMyyyy"));
            return d.isValid() ? d : QDate(1980, 3, 15);
        };
        QStringList ticked;
        if (run.random.bounded(3) == 0) {
            child<QLineEdit>(w, "Text_1")->setText(prefix(1));
            ticked << QStringLiteral("GsmNo");
        }
        if (run.random.bounded(3) == 0) {
            child<QLineEdit>(w, "Text_2")->setText(prefix(2));
            ticked << QStringLiteral("Ad");
        }
        if (run.random.bounded(3) == 0) {
            child<QLineEdit>(w, "Text_3")->setText(prefix(3));
            ticked << QStringLiteral("Soyad");
        }
        if (run.random.bounded(4) == 0) {
            const QString city = sample(4);
            // An empty sampled city falls back to Ankara; the city check is ticked explicitly, the
            // same as in araNarrowsAndCloses.
            child<QComboBox>(w, "Combo1")->setCurrentText(city.isEmpty() ? QStringLiteral("Ankara") : city);
            child<QCheckBox>(w, "Check_4")->setChecked(true);
            ticked << QStringLiteral("Sehir");
        }
        if (run.random.bounded(4) == 0) {
            child<QDateEdit>(w, "DTPicker_3")->setDate(dateOf(sample(5)));
            child<QCheckBox>(w, "Check_5")->setChecked(true);
            child<QCheckBox>(w, "Check_7")->setChecked(run.random.bounded(2));
            ticked << QStringLiteral("DGun");
        }
        if (run.random.bounded(4) == 0) {
            child<QDateEdit>(w, "DTPicker_4")->setDate(dateOf(sample(6)));
            child<QCheckBox>(w, "Check_6")->setChecked(true);
            child<QCheckBox>(w, "Check_8")->setChecked(run.random.bounded(2));
            ticked << QStringLiteral("EvYil");
        }
        if (run.random.bounded(3) == 0) {
            child<QLineEdit>(w, "cf_01")->setText(prefix(7));
            ticked << QStringLiteral("cf01");
        }
        if (run.random.bounded(4) == 0) {
            const QString stored = sample(8);
            // The masked box gets the date written with dots, e.g. 01.02.2020; the empty-date
            // fallback applies here too.
            child<QLineEdit>(w, "cf_02")->setText(dateOf(stored).toString(QStringLiteral("dd.MM.yyyy")));
            child<QCheckBox>(w, "Check_19")->setChecked(run.random.bounded(2));
            ticked << QStringLiteral("cf02");
        }
        // The conditions are built from the panel exactly as Ara would build them and serve as the
        // reference filter, so the build must succeed.
        const ContactCriteria::Result built = w->findChild<CriteriaPanel *>()->criteria().build(CustomFieldStore(db));
        QCOMPARE(int(built.kind), int(ContactCriteria::Result::Kind::Ok));
        w->Ara();
        QVERIFY2(m_prompt.shown.isEmpty(), qPrintable(m_prompt.texts().join(u'\n')));

        QList<Sql::Row> expected;
        // Each stored row is matched in C++ against the same conditions, with every column name
        // looked up in columns to find its position in the row.
        for (const Sql::Row &row : *all) {
            if (ContactFilter::matches(built.conditions,
                                       [&](const QString &column) { return row.at(columns.indexOf(column)); }))
                expected << row;
        }
        // Sorts by first name with Turkish comparison, then by id, the same order as the model's
        // order clause.
        std::sort(expected.begin(), expected.end(), [](const Sql::Row &a, const Sql::Row &b) {
            const int byName = TurkishText::compare(a.at(2).toString(), b.at(2).toString());
            return byName != 0 ? byName < 0 : a.at(0).toLongLong() < b.at(0).toLongLong();
        });
        // Nothing ticked shows the whole list: a long one reads its rest on.
        QVERIFY(QTest::qWaitFor([&] { return !page.model.reading(); }, 60000));
        QList<qint64> want, got;
        for (const Sql::Row &row : expected)
            want << row.at(0).toLongLong();
        for (int r = 0; r < page.model.rowCount(); ++r)
            got << page.model.idAt(r);
        // On a mismatch the message gives the case, the row count, the ticked criteria, the
        // condition text and both row counts.
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("case %1: %2 contacts, criteria %3 (%4): %5 rows, the whole read %6")
                                 .arg(n)
                                 .arg(rows)
                                 .arg(ticked.join(u','), ContactFilter::text(built.conditions))
                                 .arg(got.size())
                                 .arg(want.size())));
        // The window is closed and its deferred deletion run before the next case empties TelDef.
        m_host->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

#include "tst_searchwindow.moc"

// Custom-field captions with "&" show as written on the check boxes and in
// the placeholder menu: no letter turns into a keyboard shortcut, and the
// search still finds the field by its caption.
void TestSearchWindow::ampersandsInCaptionsStayText()
{
    QSqlDatabase db = m_db->db();
    // cf03 gets a single ampersand and cf04 a doubled one, so both a bare "&" and an already
    // doubled "&&" are covered.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Ar&Ge Notu', type='Text' WHERE name='cf03'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Kar && Zarar', type='Text' WHERE name='cf04'")));
    QVERIFY(ContactSeed::contact(db, {{"GsmNo", "5060000005"}, {"Ad", "Gül"}, {"cf03", "proje"}}) > 0);
    HostPage page;
    frmSorgu *w = open(page);
    for (const auto &[name, caption] : {std::pair{"cfl_03", "Ar&Ge Notu"}, std::pair{"cfl_04", "Kar && Zarar"}}) {
        auto *box = child<QCheckBox>(w, name);
        // Each ampersand is doubled on the check box so that Qt shows it literally: "Ar&Ge Notu"
        // becomes "Ar&&Ge Notu", "Kar && Zarar" becomes "Kar &&&& Zarar", and no mnemonic letter
        // is left.
        QCOMPARE(box->text(), QString::fromUtf8(caption).replace(u'&', QStringLiteral("&&")));
        QVERIFY2(QKeySequence::mnemonic(box->text()).isEmpty(), name);
    }
    // Searching cf03 still finds Gül, so the field is found by its raw caption and not by the
    // doubled text.
    child<QLineEdit>(w, "cf_03")->setText(QStringLiteral("proje"));
    QVERIFY(child<QCheckBox>(w, "cfl_03")->isChecked());
    w->Ara();
    QVERIFY2(m_prompt.shown.isEmpty(), qPrintable(m_prompt.texts().join(u'\n')));
    QCOMPARE(page.names(), QStringList{"Gül"});

    const QStringList captions{QStringLiteral("Ar&Ge Notu"), QStringLiteral("Kar && Zarar")};
    // The menu keeps the raw captions as its items while its actions show them with the ampersands
    // doubled.
    frmPop::instance().setItems(captions);
    QCOMPARE(frmPop::instance().items(), captions);
    const QList<QAction *> actions = frmPop::instance().menu()->actions();
    QCOMPARE(actions.size(), 2);
    QWidget host;
    auto *text = new QLineEdit(&host);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(actions[i]->text(), QString(captions[i]).replace(u'&', QStringLiteral("&&")));
        QVERIFY(QKeySequence::mnemonic(actions[i]->text()).isEmpty());
        text->clear();
        // Triggering an action inserts the raw caption between [## and ##], so the doubling
        // changes only what is shown.
        frmPop::instance().popup(&host, text, QPoint(0, 0));
        actions[i]->trigger();
        QCOMPARE(text->text(), QStringLiteral("[##") + captions[i] + QStringLiteral("##]"));
    }
    // The menu is a singleton, so it is closed explicitly before the test ends.
    frmPop::closeMenu();
}
