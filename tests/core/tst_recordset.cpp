#include "core/db/recordset.h"
#include "core/db/sqlutil.h"
#include "support/testdatabase.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestRecordSet : public QObject
{
    Q_OBJECT
private slots:
    void emptySet();
    void cursorWalk();
    void maxLength();
    void filterAndSort();
    void sortIsTurkishAndNumeric();
    void paging_data();
    void paging();
    void model();
    void fromQuery();
    void fieldNamesMatchThroughTheFold_data();
    void fieldNamesMatchThroughTheFold();

private:
    // Builds a set with a 20-character GSM field and a field N, one row per i from 0 to n-1. GSM
    // is the fixed prefix plus i padded to two digits, so every value fits. N equals the row's
    // position before any sort, which the paging and model checks rely on.
    static RecordSet numbers(int n);
};

void TestRecordSet::fieldNamesMatchThroughTheFold_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("index");
    // Fields as custom-field captions name them.
    QTest::newRow("exact") << "İL KODU" << 1;
    QTest::newRow("lowerWithI") << "il kodu" << 1;
    QTest::newRow("dotlessCapital") << "IL KODU" << 1;
    QTest::newRow("dotless") << "ılçe" << 2;
    QTest::newRow("otherLetterDiffers") << "sehir" << -1;
    QTest::newRow("turkishLetter") << "ŞEHİR" << 0;
}

void TestRecordSet::fieldNamesMatchThroughTheFold()
{
    QFETCH(QString, asked);
    QFETCH(int, index);
    const RecordSet rs({{QStringLiteral("Şehir"), 0}, {QStringLiteral("İl Kodu"), 0}, {QStringLiteral("İLÇE"), 0}});
    QCOMPARE(rs.fieldIndex(asked), index);
}

RecordSet TestRecordSet::numbers(int n)
{
    RecordSet rs({{QStringLiteral("GSM"), 20}, {QStringLiteral("N"), 0}});
    for (int i = 0; i < n; ++i)
        rs.appendRow({QStringLiteral("53200000%1").arg(i, 2, 10, QLatin1Char('0')), i});
    return rs;
}

void TestRecordSet::emptySet()
{
    RecordSet rs = numbers(0);
    // With no rows the cursor is at BOF and EOF at once, the view is empty, and there are zero
    // pages with page 0 current.
    QVERIFY(rs.bof());
    QVERIFY(rs.eof());
    QVERIFY(rs.isEmptyView());
    QCOMPARE(rs.pageCount(), 0);
    QCOMPARE(rs.absolutePage(), 0);
    rs.setAbsolutePage(1); // no page to go to: nothing happens
    QVERIFY(rs.eof());
    // With no row under the cursor, current() gives an invalid QVariant rather than a default
    // value.
    QVERIFY(!rs.current(0).isValid());
}

void TestRecordSet::cursorWalk()
{
    RecordSet rs = numbers(3);
    // A fresh set with rows already has its cursor on the first row, neither at BOF nor at EOF.
    QVERIFY(!rs.bof() && !rs.eof());
    QList<int> seen;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        seen << rs.current(QStringLiteral("n")).toInt(); // names match without case
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
    QVERIFY(rs.eof());
    // moveLast lands on row 2. The three steps back go 2 to 1 to 0 and then before the first row,
    // so only the third sets BOF.
    rs.moveLast();
    QCOMPARE(rs.current(1).toInt(), 2);
    rs.movePrevious();
    rs.movePrevious();
    rs.movePrevious();
    QVERIFY(rs.bof());
}

void TestRecordSet::maxLength()
{
    // MSG holds at most 5 characters: exactly 5 is accepted and 6 is refused.
    RecordSet rs({{QStringLiteral("MSG"), 5}});
    QVERIFY(rs.appendRow({QStringLiteral("12345")}));
    QString error;
    // A refused append returns false, names the field in the error text and adds no row, so
    // recordCount stays 1.
    QVERIFY(!rs.appendRow({QStringLiteral("123456")}, &error));
    QVERIFY(error.contains(QStringLiteral("MSG")));
    QCOMPARE(rs.recordCount(), 1);
    // setValue enforces the same limit and leaves the stored value as it was when it refuses.
    QVERIFY(!rs.setValue(0, 0, QStringLiteral("toolong")));
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("12345"));
}

void TestRecordSet::filterAndSort()
{
    RecordSet rs = numbers(10);
    // The filter gets source row indices, so it reads sourceValue. Of N values 0 to 9, only 0, 3,
    // 6 and 9 divide by 3, giving 4 visible rows.
    rs.setFilter([](const RecordSet &r, int row) { return r.sourceValue(row, 1).toInt() % 3 == 0; });
    QCOMPARE(rs.recordCount(), 4);
    // The sort orders only the visible rows, and value() then indexes by position in that view.
    rs.sort(1, Qt::DescendingOrder);
    QList<int> got;
    for (int i = 0; i < rs.recordCount(); ++i)
        got << rs.value(i, 1).toInt();
    QCOMPARE(got, (QList<int>{9, 6, 3, 0}));
    // A row added under a filter shows only when it passes.
    rs.appendRow({QStringLiteral("5329999999"), 12});
    // 12 passes the filter and, under the descending sort, takes view row 0. 13 fails and stays
    // hidden, so 4 + 1 = 5 rows are visible.
    rs.appendRow({QStringLiteral("5329999998"), 13});
    QCOMPARE(rs.recordCount(), 5);
    QCOMPARE(rs.value(0, 1).toInt(), 12);
    // A filter that rejects every row empties the view, which puts the cursor at BOF and EOF
    // together.
    rs.setFilter([](const RecordSet &, int) { return false; });
    QVERIFY(rs.bof() && rs.eof());
    rs.clearFilter();
    // Clearing the filter shows every stored row, including the hidden 13: 10 + 2 = 12, the same
    // as totalCount.
    QCOMPARE(rs.recordCount(), 12);
    QCOMPARE(rs.totalCount(), 12);
}

void TestRecordSet::sortIsTurkishAndNumeric()
{
    RecordSet rs({{QStringLiteral("Ad")}, {QStringLiteral("N")}});
    const QStringList names{"Zeynep", "Çağla", "Ali", "İsmail", "Şule", "Ömer"};
    const QList<int> counts{10, 9, 100, 2, 33, 1};
    for (int i = 0; i < names.size(); ++i)
        rs.appendRow({names.at(i), counts.at(i)});
    // In plain code point order Ç, İ, Ö and Ş would all sort after Z. Here each follows its base
    // letter in the Turkish alphabet.
    rs.sort(0);
    QStringList got;
    for (int i = 0; i < rs.recordCount(); ++i)
        got << rs.value(i, 0).toString();
    QCOMPARE(got, (QStringList{"Ali", "Çağla", "İsmail", "Ömer", "Şule", "Zeynep"}));
    // The counts 10, 9, 100, 2, 33 and 1 are compared as numbers, not as text.
    rs.sort(1);
    QList<int> n;
    for (int i = 0; i < rs.recordCount(); ++i)
        n << rs.value(i, 1).toInt();
    QCOMPARE(n, (QList<int>{1, 2, 9, 10, 33, 100})); // not "1, 10, 100, 2 ..."
}

void TestRecordSet::paging_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPageRows");
    // Columns are total rows, page size, page count (rows divided by page size, rounded up) and
    // rows on the last page. For example, 25 rows at 10 per page give 3 pages with 5 on the last.
    QTest::newRow("one-row") << 1 << 10 << 1 << 1;
    QTest::newRow("exactly-one-page") << 10 << 10 << 1 << 10;
    QTest::newRow("one-over") << 11 << 10 << 2 << 1;
    QTest::newRow("partial-last") << 25 << 10 << 3 << 5;
    QTest::newRow("page-size-one") << 3 << 1 << 3 << 1;
}

void TestRecordSet::paging()
{
    QFETCH(int, rows);
    QFETCH(int, pageSize);
    QFETCH(int, pages);
    QFETCH(int, lastPageRows);
    RecordSet rs = numbers(rows);
    rs.setPageSize(pageSize);
    QCOMPARE(rs.pageCount(), pages);
    // pageRange takes a one-based page and gives its first and last view rows, both inclusive, so
    // the last page must end at row rows-1.
    const auto [first, last] = rs.pageRange(pages);
    QCOMPARE(last - first + 1, lastPageRows);
    QCOMPARE(last, rows - 1);
    rs.setAbsolutePage(pages);
    QCOMPARE(rs.absolutePage(), pages);
    // Going to a page puts the cursor on its first row, whose N is (page-1)*pageSize. For 25 rows
    // at 10 per page that is 20.
    QCOMPARE(rs.current(1).toInt(), (pages - 1) * pageSize);
    rs.setAbsolutePage(pages + 5); // clamped to the last page
    QCOMPARE(rs.absolutePage(), pages);
    // A page past the count gives an empty range with first greater than last; it is not clamped
    // the way setAbsolutePage is.
    const auto [f0, l0] = rs.pageRange(pages + 1);
    QVERIFY(f0 > l0);
}

void TestRecordSet::model()
{
    RecordSet rs = numbers(25);
    rs.setPageSize(10);
    RecordSetModel model;
    // The tester is attached before setRecordSet, so it also checks the signals the model sends
    // while the set is put in.
    QAbstractItemModelTester tester(&model);
    model.setRecordSet(&rs);
    // Until a page is chosen the model shows all 25 rows, even though the set has a page size of
    // 10.
    QCOMPARE(model.rowCount(), 25);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("GSM"));
    // Captions are overridden by position, and columns past the list keep their field names.
    model.setHeaders({QStringLiteral("Numara")});
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Numara"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("N"));
    // Page 3 holds set rows 20 to 24, so it has 5 rows and the first has N = 20. recordRow maps
    // model row 4 back to set row 24.
    model.setPage(3);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(0, 1)).toInt(), 20);
    QCOMPARE(model.recordRow(4), 24);
    rs.sort(1, Qt::DescendingOrder);
    // After the set is sorted the model is refreshed. Page 3 then holds the values 4 down to 0, so
    // its first row shows 4.
    model.refresh();
    QCOMPARE(model.data(model.index(0, 1)).toInt(), 4);

    // A display form for the grid; the edit role keeps the value, the view hears of the change.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Setting the formatter sends dataChanged once and changes only the display role; EditRole
    // still gives the raw 4.
    model.setDisplayText([](const QVariant &v) { return QStringLiteral("<%1>").arg(v.toString()); });
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("<4>"));
    QCOMPARE(model.data(model.index(0, 1), Qt::EditRole), QVariant(4));
}

void TestRecordSet::fromQuery()
{
    TestDatabase db;
    QVERIFY(db.isValid());
    auto rs = Sql::recordSet(db.db(), QStringLiteral("SELECT name, caption FROM CustomFields"));
    QVERIFY(rs);
    // Field names follow the query's column names as written, and the test database holds 10
    // CustomFields rows.
    QCOMPARE(rs->fieldNames(), (QStringList{"name", "caption"}));
    QCOMPARE(rs->recordCount(), 10);
    QCOMPARE(rs->value(9, QStringLiteral("caption")).toString(), QStringLiteral("Özel Tanım10"));
    QString error;
    // A failing query gives an empty result and fills the error text through the fourth argument;
    // the binds argument is left empty.
    QVERIFY(!Sql::recordSet(db.db(), QStringLiteral("SELECT * FROM nosuchtable"), {}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
