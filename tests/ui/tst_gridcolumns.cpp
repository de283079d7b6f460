/*
 * Checks the width GridColumns gives a number column in tables and trees. Each test builds a
 * NumberView, calls setNumberColumnWidth with a designed width and sometimes a digit count, then
 * reads the header's section size back. It compares that size against Qt's own size hints for the
 * column and its caption. The cases cover empty views, filled views and a first tree column. They
 * also cover a designed width that exceeds the contents, indexes out of range, a null view, and a
 * font changed after the width is set.
 */
#include "support/gridfit.h"
#include "ui/gridcolumns.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// A table or a tree with a number column 1 between two text columns.
struct NumberView {
    // A kind starting with "tree" gives a QTreeWidget, with root decoration only for
    // "tree-decorated". Any other kind gives a QTableView over the member model, with its grid
    // shown only for "table". The point size goes to both the view and its header, so cells and
    // caption use the same font size.
    NumberView(const QString &kind, const QString &caption, int points)
    {
        if (kind.startsWith(QLatin1String("tree"))) {
            auto *tree = new QTreeWidget;
            tree->setColumnCount(3);
            tree->setHeaderLabels({QStringLiteral("Ad"), caption, QStringLiteral("Durum")});
            tree->setRootIsDecorated(kind == QLatin1String("tree-decorated"));
            view.reset(tree);
        } else {
            auto *table = new QTableView;
            model.setColumnCount(3);
            model.setHorizontalHeaderLabels({QStringLiteral("Ad"), caption, QStringLiteral("Durum")});
            table->setModel(&model);
            table->setShowGrid(kind == QLatin1String("table"));
            view.reset(table);
        }
        QFont font = view->font();
        font.setPointSize(points);
        view->setFont(font);
        const_cast<QHeaderView *>(gridHeader(view.get()))->setFont(font);
    }
    void addRow(const QString &number)
    {
        // Trees take the row as a top-level item; tables append it to the model. Either way the
        // number lands in column 1.
        if (auto *tree = qobject_cast<QTreeWidget *>(view.get())) {
            new QTreeWidgetItem(tree, {QStringLiteral("Ali"), number, QStringLiteral("1")});
        } else {
            model.appendRow({new QStandardItem(QStringLiteral("Ali")), new QStandardItem(number),
                             new QStandardItem(QStringLiteral("1"))});
        }
    }
    // Width is read from the header section, the same place setNumberColumnWidth is checked
    // against everywhere.
    int width(int column) const { return gridHeader(view.get())->sectionSize(column); }

    // The model is declared before the view, so the view is destroyed first and never outlives the
    // model it shows.
    QStandardItemModel model;
    std::unique_ptr<QAbstractItemView> view;
};

class TestGridColumns : public QObject
{
    Q_OBJECT
private slots:
    void fitsNumberAndCaption_data();
    void fitsNumberAndCaption();
    void firstColumnOfTree_data();
    void firstColumnOfTree();
    void designedWidthIsTheLeast();
    void otherViewsAndColumnsUntouched();
    void followsTheFontShownWith();
};

void TestGridColumns::fitsNumberAndCaption_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("digits");
    // Four kinds times three sizes times three caption and digit variants gives 36 rows.
    for (const char *kind : {"table", "table-nogrid", "tree", "tree-decorated"}) {
        for (int points : {7, 9, 14}) {
            QTest::addRow("%s-%dpt", kind, points) << kind << points << "GsmNo" << 10;
            QTest::addRow("%s-%dpt-long-caption", kind, points) << kind << points << "Gönderildiği Numara" << 10;
            QTest::addRow("%s-%dpt-twelve-digits", kind, points) << kind << points << "GsmNo" << 12;
        }
    }
}

// The width is what Qt's own measure of the filled column asks (the header's
// caption and every cell), without reading a row: an empty list gets it too.
void TestGridColumns::fitsNumberAndCaption()
{
    QFETCH(QString, kind);
    QFETCH(int, points);
    QFETCH(QString, caption);
    QFETCH(int, digits);
    // The longest number in the filled view: digits copies of '8', so twelve characters when
    // digits is 12.
    const QString number = QString(digits, u'8');

    NumberView empty(kind, caption, points);
    GridColumns::setNumberColumnWidth(empty.view.get(), 1, 70, digits);

    NumberView filled(kind, caption, points);
    for (const QString &n : {QStringLiteral("5321234567"), QStringLiteral("5051112233"), number})
        filled.addRow(n);
    GridColumns::setNumberColumnWidth(filled.view.get(), 1, 70, digits);

    // The empty view has no rows to measure, so equal widths show the result comes from the
    // caption, font and digit count alone.
    QCOMPARE(empty.width(1), filled.width(1));
    QVERIFY(cellShows(filled.view.get(), 1, number));
    QVERIFY(cellShows(filled.view.get(), 1, QStringLiteral("5321234567")));
    QVERIFY(headerShows(filled.view.get(), 1, caption));
    const int contents = std::max(filled.view->sizeHintForColumn(1), gridHeader(filled.view.get())->sectionSizeHint(1));
    QVERIFY2(filled.width(1) >= contents, qPrintable(QString::number(filled.width(1))));
    // Not wider than the widest of the three needs, give or take the widest
    // digit's rounding: the grid keeps its room for the other columns.
    QVERIFY2(filled.width(1) <= std::max(70, contents + digits), qPrintable(QString::number(filled.width(1))));
}

void TestGridColumns::firstColumnOfTree_data()
{
    QTest::addColumn<bool>("decorated");
    QTest::newRow("plain") << false;
    QTest::newRow("decorated") << true;
}

// In a tree the first column's text starts after the root's indentation.
void TestGridColumns::firstColumnOfTree()
{
    QFETCH(bool, decorated);
    QTreeWidget tree;
    tree.setRootIsDecorated(decorated);
    tree.setColumnCount(2);
    tree.setHeaderLabels({QStringLiteral("GsmNo"), QStringLiteral("Durum")});
    new QTreeWidgetItem(&tree, {QStringLiteral("5321234567"), QStringLiteral("1")});
    // No digit count is passed here, so the width must still cover the single row's ten-digit
    // number.
    GridColumns::setNumberColumnWidth(&tree, 0, 40);
    QVERIFY(cellShows(&tree, 0, QStringLiteral("5321234567")));
    // QTreeView redeclares sizeHintForColumn as protected, so the tree is read through a
    // QAbstractItemView reference to reach the public one.
    const QAbstractItemView &view = tree; // Qt's own measure of the filled column
    QVERIFY(tree.columnWidth(0) >= view.sizeHintForColumn(0));
}

void TestGridColumns::designedWidthIsTheLeast()
{
    NumberView wide(QStringLiteral("table"), QStringLiteral("GsmNo"), 9);
    wide.addRow(QStringLiteral("5321234567"));
    // 146 is more than the contents need, so the designed width is kept as it is, both when set
    // and when asked for.
    GridColumns::setNumberColumnWidth(wide.view.get(), 1, 146); // 2200 twips: room to spare
    QCOMPARE(wide.width(1), 146);
    QCOMPARE(GridColumns::numberColumnWidth(wide.view.get(), 1, 146), 146);
}

void TestGridColumns::otherViewsAndColumnsUntouched()
{
    NumberView table(QStringLiteral("table"), QStringLiteral("GsmNo"), 9);
    const int before0 = table.width(0);
    const int before2 = table.width(2);
    GridColumns::setNumberColumnWidth(table.view.get(), 1, 20);
    // Column 7 and column -1 lie outside the three columns, and a null view has nothing to set.
    // None of these may change columns 0 or 2.
    GridColumns::setNumberColumnWidth(table.view.get(), 7, 20); // past the last column
    GridColumns::setNumberColumnWidth(table.view.get(), -1, 20);
    GridColumns::setNumberColumnWidth(nullptr, 1, 20);
    QCOMPARE(table.width(0), before0);
    QCOMPARE(table.width(2), before2);
    QVERIFY(table.width(1) > 20);
    // For a column out of range the designed width comes back unchanged.
    QCOMPARE(GridColumns::numberColumnWidth(table.view.get(), 7, 33), 33);
}

// A page lays its lists out with its own font and takes the window's font when it
// is shown: the number column follows, both ways.
void TestGridColumns::followsTheFontShownWith()
{
    NumberView table(QStringLiteral("table"), QStringLiteral("GsmNo"), 7);
    table.addRow(QStringLiteral("5321234567"));
    GridColumns::setNumberColumnWidth(table.view.get(), 1, 40);
    const int small = table.width(1);
    // The font goes up to 14 points and back to 7. Ending at the first width shows the column
    // shrinks as well as grows.
    for (int points : {14, 7}) {
        QFont font = table.view->font();
        font.setPointSize(points);
        table.view->setFont(font);
        // The kind "table" built a QTableView, which numberColumnShows takes.
        auto *grid = static_cast<QTableView *>(table.view.get());
        QVERIFY2(numberColumnShows(grid, 1, 40, QStringLiteral("5321234567")), qPrintable(QString::number(points)));
        QCOMPARE(table.width(1), GridColumns::numberColumnWidth(grid, 1, 40));
    }
    QCOMPARE(table.width(1), small);
}

QTEST_MAIN(TestGridColumns)
#include "tst_gridcolumns.moc"
