#include "automation/frminteractivegraf.h"
#include "support/signwaits.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"
#include "shownmain.h"
#include "support/contactseed.h"
#include "support/nextmodal.h"
#include "ui/page.h"
#include "ui/pageregistry.h"

#include <QApplication>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

// Text from data that looks like markup (a heading, a link, a picture of a local
// file) is shown as the characters it holds wherever the program shows it: the
// phone book's detail panel and its tool tips, the chart of inbound texts and its
// tool tips, and every label of every page and of the import wizard.
class TestDataShown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detailPanel_data();
    void detailPanel();
    void inboundChart_data();
    void inboundChart();
    void everyLabelIsPlain();

private:
    static void markupRows();

    ShellFixture f;
    QString m_picture;
};

namespace {
// What a tool tip shows when `at` (in `widget`) asks for one, as its characters.
QString toolTipShown(QWidget *widget, const QPoint &at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    if (!QToolTip::isVisible())
        return {};
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    return shown.toPlainText();
}

// The characters before the "…" of an elided text.
QString beforeEllipsis(const QString &text)
{
    const qsizetype cut = text.indexOf(QChar(0x2026));
    return cut < 0 ? text : text.left(cut);
}
} // namespace

void TestDataShown::markupRows()
{
    QTest::addColumn<QString>("markup");
    QTest::newRow("heading") << QStringLiteral("<h1 style=\"color:red\">SAHTE UYARI: ŞİFRENİZİ GİRİN</h1>");
    QTest::newRow("link") << QStringLiteral("<a href=\"file:///etc/passwd\">Tıklayın</a> şimdi");
    QTest::newRow("picture") << QStringLiteral("<img src=\"%PICTURE%\" width=400 height=300> resim");
    QTest::newRow("entity") << QStringLiteral("Ali &amp; Veli &lt;b&gt; <b>kalın</b>");
}

void TestDataShown::initTestCase()
{
    QVERIFY(f.start());
}

void TestDataShown::init()
{
    QVERIFY(f.fresh());
    f.logIn();
    f.state.RestartPending = false;
    f.state.ClientName = QStringLiteral("Demo Bayi Ltd.");
    f.state.ClientVersion = QStringLiteral("3.6");
    f.state.VantrelCompany = QStringLiteral("DEMO01");
    // A real picture on the disk, which a rich text would load and show.
    m_picture = QDir(f.db->folder()).filePath(QStringLiteral("yerel.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(m_picture));
}

void TestDataShown::cleanup()
{
    QToolTip::hideText();
    f.finish();
}

void TestDataShown::detailPanel_data()
{
    markupRows();
}

void TestDataShown::detailPanel()
{
    QFETCH(QString, markup);
    markup.replace(QStringLiteral("%PICTURE%"), m_picture);
    QVERIFY(Db::OpenDatabase());
    // The address is long: the panel cuts it and its tool tip tells it whole.
    const QString address = markup + QStringLiteral(" Kadıköy İstanbul").repeated(8);
    QVERIFY(ContactSeed::contact(Db::DbConnection(), {{"GsmNo", "5321234567"}, {"Ad", markup}, {"Soyad", "Kısa"},
                                                      {"Adres", address}}) > 0);
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE CustomFields SET caption = ? WHERE name = 'cf01'"),
                      {markup}));
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    main->AttachForm(QStringLiteral("frmTelDef"));
    Page *page = main->attachedPage();
    QVERIFY(page && page->pageName() == QStringLiteral("frmTelDef"));
    auto *grid = page->findChild<QTableView *>(QStringLiteral("DataGrid1"));
    QVERIFY(grid);
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QApplication::processEvents();

    // The name, the address and the custom field's caption, as typed.
    const QList<std::pair<const char *, QString>> shownValues{
        {"Label14", markup}, {"Label22", address}, {"Label23", markup + QStringLiteral(" :")}};
    for (const auto &[name, value] : shownValues) {
        auto *label = page->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const QString shown = beforeEllipsis(label->text());
        QVERIFY2(shown.size() >= 5 && value.startsWith(shown.left(shown.size() - 1)), qPrintable(label->text()));
        // A cut value tells its whole text in the tool tip, still as characters.
        if (!label->toolTip().isEmpty())
            QCOMPARE(toolTipShown(label, label->rect().center()), value);
    }
    auto *addressLabel = page->findChild<QLabel *>(QStringLiteral("Label22"));
    QVERIFY(addressLabel->text().contains(QChar(0x2026)));
    QCOMPARE(toolTipShown(addressLabel, addressLabel->rect().center()), address);
}

void TestDataShown::inboundChart_data()
{
    markupRows();
}

void TestDataShown::inboundChart()
{
    QFETCH(QString, markup);
    markup.replace(QStringLiteral("%PICTURE%"), m_picture);
    QVERIFY(Db::OpenDatabase());
    const QString insert = QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES ('2026-03-02 08:00:00', "
                                          "'5321234567', ?)");
    for (int i = 0; i < 3; ++i)
        QVERIFY(Sql::exec(Db::DbConnection(), insert, {markup}));
    QVERIFY(Sql::exec(Db::DbConnection(), insert, {QStringLiteral("EVET")}));
    TextoriaApp app(f.ctx);
    frmInteractiveGraf window(app.context());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    QTRY_VERIFY(window.isFilled());
    QApplication::processEvents();

    // Every text item the chart draws for its axis holds characters, no markup laid out.
    auto *view = window.findChild<QChartView *>(QStringLiteral("MSChart1"));
    QVERIFY(view);
    QStringList drawn;
    for (QGraphicsItem *item : view->scene()->items()) {
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
            drawn << text->toPlainText();
    }
    const QString start = markup.left(6);
    const auto found = std::find_if(drawn.cbegin(), drawn.cend(),
                                    [&start](const QString &t) { return t.startsWith(start); });
    QVERIFY2(found != drawn.cend(), qPrintable(drawn.join(QStringLiteral(" | "))));
    QVERIFY2(markup.startsWith(beforeEllipsis(*found)), qPrintable(*found));

    // The bar's tool tip: the whole text, as characters.
    QCOMPARE(window.chartBars().first().whole, markup);
    const QRectF plot = view->chart()->plotArea();
    const QPointF bar(plot.left() + plot.width() / (2 * window.chartBars().size()), plot.center().y());
    const QPoint at = view->mapFromScene(view->chart()->mapToScene(bar));
    QCOMPARE(toolTipShown(view->viewport(), at), markup);

    // The count grid's tool tip of the text too.
    auto *counts = window.findChild<QTableView *>(QStringLiteral("DataGrid2"));
    QVERIFY(counts);
    const QRect cell = counts->visualRect(counts->model()->index(0, 1));
    QCOMPARE(toolTipShown(counts->viewport(), cell.center()), markup);
}

void TestDataShown::everyLabelIsPlain()
{
    TextoriaApp app(f.ctx);
    frmMain *main = showMainWithPages(app);
    QVERIFY(main);
    const QStringList pages = app.registry().names();
    QVERIFY(!pages.isEmpty());
    auto check = [](QWidget *root, const QString &where) {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisibleTo(root))
                QVERIFY2(label->textFormat() == Qt::PlainText,
                         qPrintable(where + QLatin1Char('/') + label->objectName() + QStringLiteral(": ")
                                    + label->text()));
        }
    };
    for (const QString &name : pages) {
        main->AttachForm(name);
        QApplication::processEvents();
        if (Page *page = main->attachedPage(); page && page->pageName() == name)
            check(page, name);
        if (QTest::currentTestFailed())
            return;
    }
    check(main, QStringLiteral("frmMain"));
    // The import wizard, whose progress line names sheets and files.
    bool seen = false;
    onNextModal(this, [&](QDialog *wizard) {
        check(wizard, wizard->objectName());
        seen = true;
        wizard->reject();
    });
    app.context().openImportWizard(main);
    QVERIFY(seen);
}

QTEST_MAIN(TestDataShown)
#include "tst_datashown.moc"
