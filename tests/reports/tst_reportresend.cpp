// Resending through the real page host: the report page's handler closes its own
// page, the record-sending page (a stand-in here) opens with exactly the handed
// numbers, and the report page object lives until its handler has returned.
#include "reportpagerig.h"

#include "../shell/hostnavigator.h"

#include "controls/tavxpbutton.h"
#include "reports/reportspages.h"

#include <QListWidget>
#include <QPointer>
#include <QTableView>

namespace {

// The record-sending page as far as the hand-over goes: it shows its selection
// list and empties it when it unloads.
class KaySmsStandIn : public Page
{
public:
    explicit KaySmsStandIn(PageStates &states) : Page(QStringLiteral("frmKaySMS"), QSize(593, 462)), m_states(states)
    {
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("grdSecilenler"));
    }
    void load() override { m_list->addItems(m_states.frmKaySMS.rsKopuk); }
    void unload() override { m_states.frmKaySMS.rsKopuk.clear(); }

private:
    PageStates &m_states;
    QListWidget *m_list = nullptr;
};

} // namespace

class TestReportResend : public QObject
{
    Q_OBJECT

private slots:
    void handOverThroughHost();
};

void TestReportResend::handOverThroughHost()
{
    ReportPageRig rig;
    PageRegistry registry;
    registerReportsPages(registry);
    registry.add(QStringLiteral("frmKaySMS"), [&](AppContext &) { return new KaySmsStandIn(rig.pages); });
    SubForm host;
    host.resize(600, 470);
    HostNavigator nav(host, registry, rig.ctx);
    rig.ctx.navigator = &nav;
    host.show();

    nav.AttachForm(QStringLiteral("frmSMSReport"));
    QPointer<frmSMSReport> page = qobject_cast<frmSMSReport *>(host.attachedPage());
    QVERIFY(page);
    rig.replyNext(11, QStringLiteral("1 905321234567 2\n2 5321234567 5\n3 5551112233 6\n4 5321234560 3\n"));
    page->raporGoruntule(frmSMSReport::PackageTab);
    QCOMPARE(page->reportList().totalCount(), 4);

    emit page->findChild<TavXpButton *>(QStringLiteral("TavXpButton13"))->Click();
    // The handler has returned; its page is closed but not yet deleted.
    QVERIFY(page);
    QVERIFY(!page->isVisible());
    QCOMPARE(nav.log, (QStringList{"attach:frmSMSReport", "detach", "attach:frmKaySMS"}));
    QCOMPARE(rig.pages.frmKaySMS.rsKopuk, (QStringList{"5321234567", "5551112233"}));
    auto *shown = host.attachedPage();
    QVERIFY(shown && shown->objectName() == QStringLiteral("frmKaySMS"));
    auto *list = shown->findChild<QListWidget *>(QStringLiteral("grdSecilenler"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("5321234567"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("5551112233"));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.isNull());

    // Leaving the record-sending page empties its list again.
    nav.DetachForm();
    QVERIFY(rig.pages.frmKaySMS.rsKopuk.isEmpty());
}

QTEST_MAIN(TestReportResend)
#include "tst_reportresend.moc"
