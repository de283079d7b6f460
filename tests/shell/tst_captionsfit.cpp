// Captions that once did not fit their fixed-size controls at the default font
// (DejaVu Sans through fontconfig) and were widened or re-flowed: each must show
// whole in the control's width, or a wrapping one within its height, with room
// for Turkish capitals' dots and cedillas. (ui-sweep checks every control of
// every page and dialog the same way, as the test "ui_sweep".)
#include "automation/frminteractivesmsprm.h"
#include "core/db/database.h"
#include "core/platform/clock.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "shellfixture.h"
#include "support/captionfit.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/searchwindow.h"

#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

// Each row names a control whose caption is measured by captionFit once its page or dialog is
// shown; pages go through a real frmMain over the full registry, dialogs are built directly.
class TestCaptionsFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageCaptionFits_data();
    void pageCaptionFits();
    void dialogCaptionFits_data();
    void dialogCaptionFits();

private:
    static void check(QWidget *window, const QString &control);

    ShellFixture f;
    PageRegistry m_registry;
    // A fixed time for every page that reads the context's clock, so captions that depend on the
    // date are the same on each run.
    FakeClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
};

void TestCaptionsFit::initTestCase()
{
    QVERIFY(f.start());
    TextoriaApp::registerPages(m_registry);
    // The web engine needs a display of its own; no caption of it is checked here.
    m_registry.add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
}

void TestCaptionsFit::init()
{
    QVERIFY(f.fresh());
    // Each test gets a fresh data folder and secrets store first, and only then is the clock
    // pointed at the fixed time, since fresh resets the context.
    f.ctx.clock = &m_clock;
    // The simulator's demo account: the MMS confirmation page stays only after a
    // successful log-in.
    f.state.VantrelUserName = QStringLiteral("demo");
    f.state.VantrelCompany = QStringLiteral("DEMO01");
    f.state.VantrelPassword = QStringLiteral("demo123");
    // Opened for each row and closed in cleanup, so a page that reads the database when attached
    // finds it open.
    QVERIFY(Db::OpenDatabase());
}

void TestCaptionsFit::cleanup()
{
    // The connection is removed before the fixture releases the test database it belongs to.
    Db::removeDbConnection();
    f.finish();
}

void TestCaptionsFit::check(QWidget *window, const QString &control)
{
    // findChild searches recursively, so a control inside a tab page or group box is found by its
    // object name.
    auto *w = window->findChild<QWidget *>(control);
    QVERIFY2(w, qPrintable(control));
    const std::optional<CaptionFit> fit = captionFit(w);
    // An empty optional means captionFit found no caption on the widget to measure.
    QVERIFY2(fit, qPrintable(control + QStringLiteral(" has no caption")));
    QVERIFY2(fit->fits(), qPrintable(QStringLiteral("\"%1\" needs %2 px of %3, has %4")
                                         .arg(fit->text)
                                         .arg(fit->need)
                                         .arg(fit->what)
                                         .arg(fit->have)));
}

void TestCaptionsFit::pageCaptionFits_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("tab"); // -1: the page has no tabs
    QTest::addColumn<QString>("control");
    // Rows are page, tab index and control; the tab is made current before the check, so the
    // caption is laid out while its tab is shown.
    const QList<std::tuple<const char *, int, const char *>> rows{
        {"frmKaySMS", 0, "Label2"},           {"frmKayMMS", 0, "Label2"},
        {"frmInteractiveSMS", 1, "Option3"},  {"frmInteractiveSMS", 1, "Option5"},
        {"frmInteractiveSMS", 1, "Check1"},   {"frmTelDef", 0, "TavXpButton5"},
        {"frmTelDef", 0, "Check2"},           {"frmTelDef", 0, "TavXpButton3"},
        {"frmTelDef", 0, "TavXpButton7"},     {"frmTelDef", 0, "Label10"},
        {"frmTelDef", 1, "TavXpButton18"},    {"frmTelDef", 1, "TavXpButton20"},
        {"frmTelDef", 1, "TavXpButton10"},    {"frmTelDef", 1, "TavXpButton14"},
        {"frmTelDef", 1, "Label12"},          {"frmTelDef", 1, "Label11"},
        {"frmSMSfinal", -1, "lblNet"},        {"frmSMSfinal", -1, "Label1"},
        {"frmSMSfinal", -1, "Label3"},        {"frmMMSFinal", -1, "lblNet"},
        {"frmMMSFinal", -1, "Label5"},        {"frmMMSFinal", -1, "Label1"},
        {"frmSMSReport", 0, "TavXpButton13"},
        {"frmSMSReport", 1, "TavXpButton14"}, {"frmAyarlar", 3, "Label11"},
        {"frmMMSREport", -1, "Label1"},       {"frmMMSFinal", -1, "TavXpButton4"},
        {"frmKaySMS", 0, "TavXpButton6"},     {"frmKaySMS", 0, "TavXpButton7"},
        {"frmTelDef", 0, "TavXpButton4"},     {"frmTelDef", 1, "TavXpButton19"},
    };
    // Row names join the three, e.g. frmTelDef-1-Label12, or frmSMSfinal--1-lblNet for a page
    // without tabs.
    for (const auto &[page, tab, control] : rows)
        QTest::addRow("%s-%d-%s", page, tab, control) << QString::fromLatin1(page) << tab << QString::fromLatin1(control);
}

void TestCaptionsFit::pageCaptionFits()
{
    QFETCH(QString, page);
    QFETCH(int, tab);
    QFETCH(QString, control);
    // A new main window per row over the fixture's context and the registry, then asked to attach
    // the page by name.
    frmMain main(f.ctx, m_registry);
    main.show();
    main.AttachForm(page);
    Page *shown = main.attachedPage();
    QVERIFY(shown);
    // The name is compared so a page that did not come up, or came up as another, fails here
    // rather than in check.
    QCOMPARE(shown->pageName(), page);
    if (tab >= 0) {
        // The first QTabWidget that findChild meets under the page is the one switched.
        auto *tabs = shown->findChild<QTabWidget *>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(tab);
    }
    check(shown, control);
    main.DetachForm();
}

void TestCaptionsFit::dialogCaptionFits_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("control");
    const QList<std::pair<const char *, const char *>> rows{
        {"frmYeniGrup", "lblAciklama"},  {"frmGrupKisiEkle", "lblIpucu"},     {"frmGrupKisiEkle", "TavXpButton7"},
        {"frmGrupKisiEkle", "Check_5"},  {"frmGrupKisiEkle", "Check_7"},      {"frmGrupKisiEkle", "cfl_10"},
        {"frmSorgu", "Check_5"},         {"frmSorgu", "Check_8"},             {"frmTelDefKisi", "TavXpButton3"},
        {"frmInteractiveSMSprm", "Label2"},
    };
    // Row names are dialog and control joined by a hyphen, e.g. frmSorgu-Check_8.
    for (const auto &[dialog, control] : rows)
        QTest::addRow("%s-%s", dialog, control) << QString::fromLatin1(dialog) << QString::fromLatin1(control);
}

void TestCaptionsFit::dialogCaptionFits()
{
    QFETCH(QString, dialog);
    QFETCH(QString, control);
    // Declared before window, so it is destroyed after the dialog built with it.
    QString parameter;
    // Each factory builds a new dialog over the fixture's context; frmGrupKisiEkle gets 1 and
    // frmTelDefKisi 0 as their second argument, frmInteractiveSMSprm the scripted prompt and
    // parameter.
    const QHash<QString, std::function<QWidget *()>> make{
        {QStringLiteral("frmYeniGrup"), [&] { return new frmYeniGrup(f.ctx); }},
        {QStringLiteral("frmGrupKisiEkle"), [&] { return new frmGrupKisiEkle(f.ctx, 1); }},
        {QStringLiteral("frmSorgu"), [&] { return new frmSorgu(f.ctx); }},
        {QStringLiteral("frmTelDefKisi"), [&] { return new frmTelDefKisi(f.ctx, 0); }},
        {QStringLiteral("frmInteractiveSMSprm"), [&] { return new frmInteractiveSMSprm(f.prompt, parameter); }},
    };
    // Every dialog named in the rows has a factory here; the unique_ptr deletes the dialog when
    // the row ends.
    std::unique_ptr<QWidget> window(make.value(dialog)());
    // Shown before measuring, so the dialog's widgets are laid out when their captions are
    // checked.
    window->show();
    check(window.get(), control);
}

QTEST_MAIN(TestCaptionsFit)
#include "tst_captionsfit.moc"
