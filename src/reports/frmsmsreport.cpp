/*
 * Drives the SMS report page's three tabs: a package's status report, the statuses between two
 * dates, and one number's message history. Each tab's list, pager, status tick boxes and fetch
 * buttons are kept together in m_tabs. All tabs share one report list, m_list, which a fetch
 * replaces and paging and filtering read. A fetch runs inside a StoppableWait reached through
 * m_wait: it asks the gateway through askProvider, judges the reply, parses it off the GUI thread
 * with readOffThread, then fills the current page through ReportPaging. Changing tab empties the
 * shared list and resets every pager.
 */
#include "reports/frmsmsreport.h"

#include "ui_frmsmsreport.h"

#include "controls/tavxpbutton.h"
#include "controls/zibpager.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "reports/packagelist.h"
#include "reports/reportfetch.h"
#include "reports/reportpaging.h"
#include "ui/readfailure.h"
#include "ui/gridcolumns.h"
#include "ui/focuskeeper.h"
#include "ui/pagestates.h"
#include "ui/stoppablewait.h"
#include "ui/offthread.h"
#include "ui/waitbox.h"
#include "ui/windowlife.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <utility>

namespace {

using namespace ReportTexts;

// Pixels from the list views' column widths in twips.
constexpr int twips(int t) { return t / 15; }

// The wait box shows at most this often while a long reply is read.
constexpr qint64 YieldIntervalMs = 250;

} // namespace

// Only wires controls and signals here; the dates, lists and package log are left to load.
frmSMSReport::frmSMSReport(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmSMSReport"), QSize(593, 462), parent), m_ctx(ctx), m_ui(new Ui::frmSMSReport)
{
    m_ui->setupUi(this);
    setFixedSize(designedSize());

    // Groups each tab's list view, pager, four status boxes and the buttons disabled while that
    // tab's fetch runs, so the shared steps can take just a Tab.
    m_tabs[PackageTab] = {m_ui->lw2, m_ui->zibPager1, {m_ui->Check1, m_ui->Check2, m_ui->Check3, m_ui->Check4},
                          {m_ui->TavXpButton1, m_ui->TavXpButton10, m_ui->TavXpButton13, m_ui->TavXpButton3,
                           m_ui->TavXpButton2, m_ui->TavXpButton15, m_ui->TavXpButton11}};
    m_tabs[DateRangeTab] = {m_ui->lw3, m_ui->zibPager2, {m_ui->Check5, m_ui->Check6, m_ui->Check7, m_ui->Check8},
                            {m_ui->TavXpButton4, m_ui->TavXpButton14, m_ui->TavXpButton6, m_ui->TavXpButton5,
                             m_ui->TavXpButton16, m_ui->TavXpButton12}};
    // The number tab has no status boxes, so its checks list is empty.
    m_tabs[NumberTab] = {m_ui->lw4, m_ui->zibPager3, {}, {m_ui->TavXpButton9, m_ui->TavXpButton8, m_ui->TavXpButton7}};

    // Built only when asked for: with no default printer it gives null, otherwise a
    // high-resolution printer for it.
    m_printer = [] {
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        return printer.isNull() ? nullptr : std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
    };

    m_packages = new PackageList(this);
    m_ui->DataGrid1->setModel(m_packages);
    // A long log whose rest cannot be read is said, never left looking empty.
    connect(m_packages, &PackageList::restFailed, this, [this](const QString &error) {
        m_ctx.prompt->message(unreadableListText(error), Uyari, Prompt::Icon::Critical);
    });
    // The rest of a long log read in after it changed (Pellora logged a
    // package meanwhile) shows the log anew: the package chosen stays chosen.
    connect(m_packages, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = m_ui->DataGrid1->currentIndex();
        // A reset caused by loadPackageList itself forgets the choice (-1), so that load selects
        // row 0 instead. A reset from reading the rest of the log keeps the chosen package's id.
        m_chosenPackage = current.isValid() && !m_reloadingPackages ? m_packages->idAt(current.row()) : -1;
    });
    connect(m_packages, &QAbstractItemModel::modelReset, this, [this] {
        // The id is used once: exchange puts -1 back, so a later reset without a fresh choice does
        // not reselect it.
        const int row = m_packages->rowOfId(std::exchange(m_chosenPackage, -1));
        if (row >= 0)
            m_ui->DataGrid1->selectRow(row);
    });
    m_ui->DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->DataGrid1->verticalHeader()->setDefaultSectionSize(18);
    for (QTreeWidget *lw : {m_ui->lw2, m_ui->lw3, m_ui->lw4}) {
        lw->setSelectionBehavior(QAbstractItemView::SelectRows);
        lw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    // Each status tab's boxes run that tab's own filter slot on every toggle, including toggles
    // made by setTickBoxes.
    for (Tab tab : {PackageTab, DateRangeTab}) {
        for (QCheckBox *box : m_tabs[tab].checks)
            connect(box, &QCheckBox::toggled, this, tab == PackageTab ? &frmSMSReport::DurumFiltrele
                                                                       : &frmSMSReport::DurumFiltrele2);
    }
    for (Tab tab : {PackageTab, DateRangeTab, NumberTab})
        connect(m_tabs[tab].pager, &zibPager::PageChange, this, [this, tab](int d) { pageStep(tab, d); });
    // Switching tab drops the shared list, since it holds what the previous tab fetched.
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, [this] { pageReset(); });

    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, [this] { raporGoruntule(PackageTab); });
    connect(m_ui->TavXpButton4, &TavXpButton::Click, this, [this] { raporGoruntule(DateRangeTab); });
    connect(m_ui->TavXpButton11, &TavXpButton::Click, this, [this] { RaporYazdir(PackageTab); });
    connect(m_ui->TavXpButton12, &TavXpButton::Click, this, [this] { RaporYazdir(DateRangeTab); });
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, [this] { ExceleGonder(PackageTab); });
    connect(m_ui->TavXpButton5, &TavXpButton::Click, this, [this] { ExceleGonder(DateRangeTab); });
    connect(m_ui->TavXpButton7, &TavXpButton::Click, this, [this] { ExceleGonder(NumberTab); });
    connect(m_ui->TavXpButton3, &TavXpButton::Click, this, &frmSMSReport::GrafikGoster);
    connect(m_ui->TavXpButton6, &TavXpButton::Click, this, &frmSMSReport::GrafikGoster);
    connect(m_ui->TavXpButton9, &TavXpButton::Click, this, &frmSMSReport::NumaraRaporCek);
    connect(m_ui->TavXpButton10, &TavXpButton::Click, this, [this] { MesajGoster(PackageTab); });
    connect(m_ui->TavXpButton8, &TavXpButton::Click, this, [this] { MesajGoster(NumberTab); });
    connect(m_ui->TavXpButton13, &TavXpButton::Click, this, [this] { YenidenGonder(PackageTab); });
    connect(m_ui->TavXpButton14, &TavXpButton::Click, this, [this] { YenidenGonder(DateRangeTab); });
    connect(m_ui->TavXpButton15, &TavXpButton::Click, this, [this] { ReddedilenleriSil(PackageTab); });
    connect(m_ui->TavXpButton16, &TavXpButton::Click, this, [this] { ReddedilenleriSil(DateRangeTab); });
}

frmSMSReport::~frmSMSReport() = default;

void frmSMSReport::load()
{
    // Today comes from the app's clock when one is set, otherwise from the system date; every date
    // picker starts on it.
    const QDate today = m_ctx.clock ? m_ctx.clock->now().date() : QDate::currentDate();
    for (QDateEdit *picker : {m_ui->DTPicker1, m_ui->DTPicker2, m_ui->DTPicker3, m_ui->DTPicker4})
        picker->setDate(today);
    loadPackageList();
    grid1ayar();
    CreateFieldsRS();
    CreateFieldsLW();
    for (const TabControls &t : m_tabs) {
        t.pager->setCurrentPage(1);
        t.pager->setTotalPageSize(0);
    }
    // A number preset in the shared page state opens the number tab with that number already in
    // the box.
    const QString preset = m_ctx.pages ? m_ctx.pages->frmSMSReport.prm1gsmno : QString();
    if (!preset.isEmpty()) {
        m_ui->Text21->setText(preset);
        m_ui->SSTab1->setCurrentIndex(NumberTab);
    }
    // Disables and ticks every status box; any box whose state changes runs its tab's filter on
    // the now empty list.
    for (Tab tab : {PackageTab, DateRangeTab})
        setTickBoxes(tab, false, true);
}

void frmSMSReport::loadPackageList()
{
    QString error;
    // The flag tells the reset handler that this reset is a fresh load, so the old choice is
    // dropped.
    m_reloadingPackages = true;
    // The log is reloaded only if the database opened; either failure leaves its text in error.
    const bool read = Db::OpenDatabase(&error) && m_packages->reload(&error);
    m_reloadingPackages = false;
    if (m_packages->rowCount() > 0)
        m_ui->DataGrid1->selectRow(0);
    // An empty list would say that nothing was ever sent: a failed read is said.
    if (!read)
        m_ctx.prompt->message(unreadableListText(error), Uyari, Prompt::Icon::Critical);
}

void frmSMSReport::grid1ayar()
{
    QTableView *grid = m_ui->DataGrid1;
    const int columns = m_packages->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString name = m_packages->fieldName(c);
        // Only the id column is matched case-insensitively, and it is hidden.
        if (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            grid->setColumnHidden(c, true);
        else if (name == u"msgid") // a package id of eight or more digits
            GridColumns::setTextColumnWidth(grid, c, twips(800), {QStringLiteral("000000000")});
        else if (name == u"msgtype")
            GridColumns::setTextColumnWidth(grid, c, twips(1800),
                                            {QStringLiteral("Kayıtlara SMS Gönder"), QStringLiteral("Gruplara SMS Gönder"),
                                             QStringLiteral("Dosyadan SMS Gönder")});
        else if (name == u"msgbody")
            grid->setColumnWidth(c, twips(3300));
        else if (name == u"msgdate") // a package's send time, whole
            GridColumns::setTextColumnWidth(grid, c, twips(1800), GridColumns::dateTimeSamples());
    }
    // The message text takes what the others leave, so the send time stays in
    // sight when the vertical scroll bar comes.
    const int body = m_packages->fieldIndex(QStringLiteral("msgbody"));
    // A log without an msgbody column keeps the widths set above.
    if (body >= 0)
        GridColumns::giveSpareWidth(grid, {body});
}

void frmSMSReport::pageReset()
{
    CreateFieldsRS();
    CreateFieldsLW();
    for (const TabControls &t : m_tabs) {
        t.pager->setCurrentPage(1);
        t.pager->setTotalPageSize(0);
    }
}

void frmSMSReport::CreateFieldsRS()
{
    // Empties the shared list; the callers reset the pagers.
    m_list.reset();
}

void frmSMSReport::CreateFieldsLW()
{
    const QStringList statusColumns = {QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad"),
                                       QStringLiteral("Durum")};
    // Both status tabs get the same four columns: number, first name, surname and status.
    for (QTreeWidget *lw : {m_ui->lw2, m_ui->lw3}) {
        lw->clear();
        lw->setColumnCount(4);
        lw->setHeaderLabels(statusColumns);
        // The report gives numbers with the country code.
        GridColumns::setNumberColumnWidth(lw, 0, twips(1200), GridColumns::ReportedGsmNoDigits);
        for (int c = 1; c < 3; ++c)
            lw->setColumnWidth(c, twips(1100));
        // The status word in sight; the names have what is left.
        GridColumns::setTextColumnWidth(lw, 3, twips(1100),
                                        {QStringLiteral("Beklemede"), QStringLiteral("İletildi"),
                                         QStringLiteral("Zaman Aşımı"), QStringLiteral("Reddedildi")});
        GridColumns::giveSpareWidth(lw, {1, 2});
    }
    m_ui->lw4->clear();
    m_ui->lw4->setColumnCount(2);
    m_ui->lw4->setHeaderLabels({QStringLiteral("MsgID"), QStringLiteral("Tarih")});
    m_ui->lw4->setColumnWidth(0, twips(2300));
    GridColumns::setTextColumnWidth(m_ui->lw4, 1, twips(2200), GridColumns::dateTimeSamples());
}

// Empties the view and picks the page through ReportPaging::pageToShow. Page 0 means there is
// nothing to show and gives {0, 0}. A page other than the pager's is written back to the pager,
// then m_list's range for it is returned.
std::pair<int, int> frmSMSReport::startPage(QTreeWidget *lw, zibPager *pager)
{
    lw->clear();
    const int page = ReportPaging::pageToShow(m_list, pager->CurrentPage());
    if (page == 0)
        return {0, 0};
    if (page != pager->CurrentPage())
        pager->setCurrentPage(page);
    return m_list.pageRange(page);
}

// Adds all rows in one call and sets the pager's total from the list's page count. It makes the
// first row current, which MesajGoster reads on the package tab.
void frmSMSReport::showPage(QTreeWidget *lw, zibPager *pager, const QList<QStringList> &rows)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const QStringList &texts : rows)
        items.append(new QTreeWidgetItem(texts));
    lw->addTopLevelItems(items);
    pager->setTotalPageSize(m_list.pageCount());
    if (lw->topLevelItemCount() > 0)
        lw->setCurrentItem(lw->topLevelItem(0));
}

bool frmSMSReport::getData(QTreeWidget *lw, zibPager *pager, QString *error)
{
    // An empty range counts as success with nothing shown. Otherwise names are looked up for the
    // page's rows; a lookup failure leaves the view empty and the text in error.
    const auto [first, last] = startPage(lw, pager);
    if (first == last)
        return true;
    const auto names = ReportPaging::names(m_list, first, last, error);
    if (!names)
        return false;
    showPage(lw, pager, ReportPaging::statusRows(m_list, first, last, *names));
    return true;
}

// History rows need no names, so this form cannot fail and always returns true.
bool frmSMSReport::getData2(QTreeWidget *lw, zibPager *pager)
{
    const auto [first, last] = startPage(lw, pager);
    if (first != last)
        showPage(lw, pager, ReportPaging::historyRows(m_list, first, last));
    return true;
}

bool frmSMSReport::refill(Tab tab)
{
    const TabControls &t = m_tabs[tab];
    if (tab == NumberTab)
        return getData2(t.list, t.pager);
    return getData(t.list, t.pager);
}

// Moves one page within 1..TotalPageSize, then refills. For example, next on page 3 of 3 or
// previous on page 1 does nothing, and any other direction is ignored.
void frmSMSReport::pageStep(Tab tab, int direction)
{
    zibPager *pager = m_tabs[tab].pager;
    if (direction == zibPager::NextPage) {
        if (pager->CurrentPage() + 1 > pager->TotalPageSize())
            return;
        pager->setCurrentPage(pager->CurrentPage() + 1);
    } else if (direction == zibPager::PreviousPage) {
        if (pager->CurrentPage() < 2)
            return;
        pager->setCurrentPage(pager->CurrentPage() - 1);
    } else {
        return;
    }
    refill(tab);
}

// Reads the four boxes in order, stores the filter's text in shared state and filters the shared
// list. It then refills the tab from the pager's page, which pageToShow may move if the filtered
// list has fewer pages.
void frmSMSReport::applyStatusFilter(Tab tab)
{
    std::array<bool, 4> boxes{};
    for (int i = 0; i < 4; ++i)
        boxes[i] = m_tabs[tab].checks[i]->isChecked();
    const ReportStatusSet ticked = ReportPaging::ticked(boxes);
    m_ctx.state->DurumFiltresi = durumFiltresiText(ticked);
    // A closed list takes no filter; getData then shows it empty, pager unchanged.
    m_list.setFilter(ticked);
    refill(tab);
}

// Sets every box of a tab. Each box whose tick changes runs the tab's filter, so ticking four
// clear boxes filters and refills four times.
void frmSMSReport::setTickBoxes(Tab tab, bool enabled, bool ticked)
{
    for (QCheckBox *box : m_tabs[tab].checks) {
        box->setEnabled(enabled);
        box->setChecked(ticked); // a change runs the filter step (toggled)
    }
}

bool frmSMSReport::anyTicked(Tab tab) const
{
    if (tab == NumberTab) // no tick boxes
        return false;
    return std::any_of(m_tabs[tab].checks.cbegin(), m_tabs[tab].checks.cend(),
                       [](const QCheckBox *box) { return box->isChecked(); });
}

// With no current row, row 0 is used. An empty log or a row out of range gives an empty id, which
// raporGoruntule turns into a message.
QString frmSMSReport::selectedPackageId() const
{
    const QModelIndex current = m_ui->DataGrid1->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    if (row < 0 || row >= m_packages->rowCount())
        return QString();
    return m_packages->msgId(row);
}

void frmSMSReport::raporGoruntule(Tab tab)
{
    if (tab == PackageTab && m_packages->rowCount() == 0) {
        m_ctx.prompt->message(QStringLiteral("Raporlanacak mesaj gönderim kaydı bulunamadı."), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    if (tab == PackageTab && selectedPackageId().isEmpty()) {
        // A send whose outcome was never received has no package number to ask for.
        m_ctx.prompt->message(
            QStringLiteral("Bu gönderimin paket numarası yok: gönderimin sonucu alınamadığı için sorgulanacak bir "
                           "paket numarası bulunmuyor.")
                + CrLf
                + QStringLiteral("Gönderilen mesajları \"İki Tarih Arasında SMS Gönderim Raporu\" ile kontrol "
                                 "edebilirsiniz."),
            Uyari, Prompt::Icon::Information);
        return;
    }
    const FocusKeeper keepFocus; // the pressed button has it again once the buttons are back on
    const QList<TavXpButton *> buttons = m_tabs[tab].fetchButtons;
    // Only this tab's fetch buttons are disabled, so the pressed button cannot start a second
    // fetch.
    for (TavXpButton *b : buttons)
        b->setEnabled(false);
    {
        // Nothing of the main window takes input until the report is in, but
        // the wait's "Vazgeç", Escape and the navigation bar stop it.
        StoppableWait wait(*m_ctx.state, this, false);
        // m_wait lets askProvider and fetchStopped reach the wait. It is cleared before the wait's
        // scope ends, so it never points at a destroyed wait.
        m_wait = &wait;
        if (tab == PackageTab)
            RaporCek();
        else
            RaporCek2();
        m_wait = nullptr;
        closeWaitBox();
    }
    // Boxes and buttons come back on after every fetch, including failed and stopped ones.
    for (QCheckBox *box : m_tabs[tab].checks)
        box->setEnabled(true);
    for (TavXpButton *b : buttons)
        b->setEnabled(true);
}

// The reader writes readerDone and readerTotal on its own thread and publishes them into the
// atomics at each yield. A GUI timer copies the atomics into AppState for the wait box. Step texts
// and the progress-timer start are posted to the GUI thread as queued calls.
bool frmSMSReport::readOffThread(const QString &reply, const ReportFetch::Reader &read)
{
    // A million numbers take seconds to parse: the reading thread posts its
    // steps and keeps its count where the GUI thread copies it for the wait box.
    std::atomic<qint32> done{0};
    std::atomic<qint32> total{0};
    qint32 readerDone = 0;
    qint32 readerTotal = 0;
    ReportFetch::WaitSteps wait;
    wait.setStep = [this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { setWaitStep(text); }, Qt::QueuedConnection);
    };
    wait.yield = [&](bool) {
        done.store(readerDone, std::memory_order_relaxed);
        total.store(readerTotal, std::memory_order_relaxed);
    };
    wait.startProgressTimer = [this] {
        QMetaObject::invokeMethod(this, [] {
            if (frmBekle *box = frmBekle::shared())
                box->startProgressTimer();
        }, Qt::QueuedConnection);
    };
    wait.progressDone = &readerDone;
    wait.progressTotal = &readerTotal;
    AppState &state = *m_ctx.state;
    QTimer count;
    connect(&count, &QTimer::timeout, this, [&] {
        state.ProgressDone = done.load(std::memory_order_relaxed);
        state.ProgressTotal = total.load(std::memory_order_relaxed);
    });
    // 250 / 5 = 50 ms, so the counts are copied five times per wait-box interval.
    count.start(YieldIntervalMs / 5);
    bool ok = false;
    // The reading runs through RunOffThread; the plain counts below are read only after it
    // returns.
    RunOffThread([&] { ok = ReportFetch::readReply(reply, wait, read); });
    count.stop();
    // Steps posted last are shown before the list comes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The final counts come from the reader's own variables, which may be ahead of the last
    // published values.
    state.ProgressDone = readerDone;
    state.ProgressTotal = readerTotal;
    return ok;
}

// Ticks and disables the tab's boxes first, so any filter on the old list is lifted before the
// request.
void frmSMSReport::fetchStatusReport(Tab tab)
{
    setTickBoxes(tab, false, true);
    setWaitStep(ReportFetch::StepFetching);
    // A forced yield lets the wait box paint the step before the blocking request.
    yieldToWaitBox(true);

    const AppState &st = *m_ctx.state;
    Gateway gateway(*m_ctx.provider, *m_ctx.buffers);
    QString msgId;
    QString reply;
    if (tab == PackageTab)
        msgId = selectedPackageId();
    // askProvider returns false when the wait was stopped during the exchange; without a wait, it
    // just runs the request and returns true.
    const bool answered = askProvider([&] {
        if (tab == PackageTab) {
            reply = gateway.getmsgstatus(st.gatewayUserName(), st.VantrelPassword, msgId);
        } else {
            const QString format = QStringLiteral("yyyy-MM-dd");
            reply = gateway.getmsgstatustodate(st.gatewayUserName(), st.VantrelPassword,
                                               m_ui->DTPicker1->date().toString(format),
                                               m_ui->DTPicker2->date().toString(format));
        }
    });
    if (!answered) {
        if (tab == DateRangeTab)
            setTickBoxes(tab, false, true);
        showStopped();
        return;
    }

    // No answer, a web server's page instead of the gateway, or a refused login:
    // nothing on the page changes.
    const ReportFetch::StatusVerdict verdict = ReportFetch::statusReply(reportTab(tab), reply);
    // NoConnection and Refused leave the list and views untouched, and only a Report verdict goes
    // on to parsing.
    switch (verdict.kind) {
    case ReportFetch::StatusVerdict::NoConnection:
        // A provider whose certificate cannot be verified is said as such.
        showNotice(gateway.lastCertificateRejected()
                       ? ReportNotice{gateway.lastFailure(), verdict.notice.title, Prompt::Icon::Critical}
                       : verdict.notice);
        if (tab == DateRangeTab)
            setTickBoxes(tab, false, true);
        return;
    case ReportFetch::StatusVerdict::Refused:
        showNotice(verdict.notice);
        return;
    case ReportFetch::StatusVerdict::Closed:
        yieldToWaitBox(true);
        m_list.close();
        // Only an information notice closes the wait box before it is shown.
        if (verdict.notice.icon == Prompt::Icon::Information)
            closeWaitBox();
        showNotice(verdict.notice);
        return;
    case ReportFetch::StatusVerdict::Report:
        break;
    }
    yieldToWaitBox(true);

    ReportReplies::StatusReport report;
    QString why;
    // Parsing fills report and why; a failed parse leaves m_list and the views as they were.
    const bool read = readOffThread(reply, [&](const ReportReplies::Progress &progress) {
        return ReportReplies::parseStatusReport(reply, report, &why, progress);
    });
    if (!read) {
        showFetchFailure(tab, why);
        return;
    }
    if (fetchStopped()) {
        // Stopped while the answer was read: the page keeps what it showed.
        showStopped();
        return;
    }

    // From here the new report replaces the shared list and the tab restarts at page 1; showPage
    // sets the pager's total.
    const TabControls &t = m_tabs[tab];
    t.list->clear();
    m_list = std::move(report.list);
    t.pager->setCurrentPage(1);
    t.pager->setTotalPageSize(0);
    if (!getData(t.list, t.pager, &why)) {
        showFetchFailure(tab, why);
        return;
    }
    // Echoes what was asked: the package id, or the two dates as the pickers display them.
    if (tab == PackageTab)
        m_ui->Text11->setText(msgId);
    else {
        m_ui->Text12->setText(m_ui->DTPicker1->text());
        m_ui->Text13->setText(m_ui->DTPicker2->text());
    }
    writeSummary(tab, report);
    // Stores the counts for the chart dialog, which reads them the next time it is shown or
    // activated.
    if (m_ctx.pages) {
        ChartPageState &chart = m_ctx.pages->frmGrafik;
        chart.a1 = report.counts.delivered;
        chart.a2 = report.counts.timedOut;
        chart.a3 = report.counts.pending;
        chart.a4 = report.counts.rejected;
    }
    if (tab == DateRangeTab) {
        for (QCheckBox *box : t.checks)
            box->setEnabled(true);
    }
}

void frmSMSReport::writeSummary(Tab tab, const ReportReplies::StatusReport &report)
{
    // Both tabs have five boxes in the same order: total, pending, delivered, timed out, rejected.
    const std::array<QLineEdit *, 5> boxes = tab == PackageTab
        ? std::array<QLineEdit *, 5>{m_ui->Text1, m_ui->Text2, m_ui->Text3, m_ui->Text4, m_ui->Text5}
        : std::array<QLineEdit *, 5>{m_ui->Text6, m_ui->Text7, m_ui->Text8, m_ui->Text9, m_ui->Text10};
    boxes[0]->setText(QString::number(report.total));
    boxes[1]->setText(QString::number(report.counts.pending));
    boxes[2]->setText(QString::number(report.counts.delivered));
    boxes[3]->setText(QString::number(report.counts.timedOut));
    boxes[4]->setText(QString::number(report.counts.rejected));
}

void frmSMSReport::showFetchFailure(Tab tab, const QString &description)
{
    // The wait box is closed before the notice so it is not left over the message.
    closeWaitBox();
    showNotice(ReportFetch::fetchFailure(reportTab(tab), description));
}

void frmSMSReport::showNotice(const ReportNotice &notice)
{
    m_ctx.prompt->message(notice.text, notice.title, notice.icon);
}

void frmSMSReport::yieldToWaitBox(bool force)
{
    // Unforced calls run events at most once every 250 ms, while a forced call always runs them
    // and restarts the interval. User input stays queued, so clicks cannot act in the middle of a
    // fetch.
    if (!force && m_sinceYield.isValid() && m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    m_sinceYield.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmSMSReport::setWaitStep(const QString &text)
{
    if (frmBekle *box = frmBekle::shared())
        box->setStepText(text);
}

void frmSMSReport::closeWaitBox()
{
    frmBekle::closeShared();
}

bool frmSMSReport::askProvider(const std::function<void()> &request)
{
    if (m_wait)
        return m_wait->runExchange(request);
    request();
    return true;
}

bool frmSMSReport::fetchStopped() const
{
    // Returns false outside a fetch, since m_wait is null then.
    return m_wait && m_wait->stopped();
}

void frmSMSReport::showStopped()
{
    closeWaitBox();
    // A click on another page stopped it: that page is shown, no box over it.
    if (WindowLife::leaving(this) || OffThread::ending())
        return;
    showNotice({StoppableWait::stoppedText(QStringLiteral("Rapor alınmadı.")), Uyari, Prompt::Icon::Information});
}

bool frmSMSReport::checkNumberBox()
{
    // Uses CheckGsmNo's result only to test for emptiness. An empty result warns, focuses the box
    // and returns false.
    if (!CheckGsmNo(m_ui->Text21->text()).isEmpty())
        return true;
    m_ctx.prompt->message(QStringLiteral("GSMNo Alanını Kontrol Ediniz"), Uyari, Prompt::Icon::Information);
    m_ui->Text21->setFocus();
    return false;
}

// Buttons are disabled before the number check and re-enabled on every path. The notice and the
// stopped flag live outside the wait's scope, so the wait box is gone before any message shows.
void frmSMSReport::NumaraRaporCek()
{
    const FocusKeeper keepFocus;
    const QList<TavXpButton *> buttons = m_tabs[NumberTab].fetchButtons;
    for (TavXpButton *b : buttons)
        b->setEnabled(false);
    if (!checkNumberBox()) {
        for (TavXpButton *b : buttons)
            b->setEnabled(true);
        return;
    }

    // The message of the outcome, shown once the wait box is gone.
    std::optional<ReportNotice> notice;
    bool stopped = false;
    {
        StoppableWait wait(*m_ctx.state, this, false);
        m_wait = &wait;
        setWaitStep(ReportFetch::StepFetching);
        yieldToWaitBox(true);

        const AppState &st = *m_ctx.state;
        const QString format = QStringLiteral("yyyy-MM-dd");
        // Builds the request from the login, the typed number and the two dates in yyyy-MM-dd.
        const QString document = GatewayProtocol::numberHistoryDocument(
            st.gatewayUserName(), st.VantrelPassword, m_ui->Text21->text(), m_ui->DTPicker3->date().toString(format),
            m_ui->DTPicker4->date().toString(format));
        yieldToWaitBox(true);
        const ProviderSettings &settings = *m_ctx.provider;
        bool delivered = false;
        QString reply;
        stopped = !askProvider(
            [&] { reply = GatewayProtocol::postDocument(settings.gatewayUrl, document, settings, &delivered); });

        // historyReply gives a notice for an undelivered or unusable reply; no notice means the
        // reply is a history to parse.
        if (!stopped)
            notice = ReportFetch::historyReply(delivered, reply);
        if (!stopped && !notice) {
            ReportList history;
            const bool read = readOffThread(reply, [&](const ReportReplies::Progress &progress) {
                return ReportReplies::parseNumberHistory(reply, history, nullptr, progress);
            });
            // A history that cannot be read whole, or whose reading was
            // stopped, leaves the previous one on show.
            stopped = fetchStopped();
            if (!stopped && !read) {
                notice = ReportFetch::historyUnreadable();
            } else if (!stopped) {
                // Only a fully read history replaces the shared list and restarts the number tab's
                // pager at page 1.
                m_list = std::move(history);
                m_ui->lw4->clear();
                m_ui->zibPager3->setCurrentPage(1);
                m_ui->zibPager3->setTotalPageSize(0);
                getData2(m_ui->lw4, m_ui->zibPager3);
            }
        }
        m_wait = nullptr;
        closeWaitBox();
    }
    for (TavXpButton *b : buttons)
        b->setEnabled(true);
    if (stopped)
        showStopped();
    else if (notice)
        showNotice(*notice);
}

// Fetches the text of one sent message. On the package tab, it uses the selected row's number and
// the package id shown in Text11; on the number tab, the typed number and the selected row's
// message id.
void frmSMSReport::MesajGoster(Tab tab)
{
    if (tab == NumberTab && !checkNumberBox())
        return;
    if (!m_list.hasVisibleRows()) {
        m_ctx.prompt->message(QStringLiteral("Gösterilecek mesaj bulunamadı."), Uyari, Prompt::Icon::Information);
        return;
    }
    AppState &state = *m_ctx.state;
    // failure() reads PendingErrorText when it is called, and on the package tab that text is set
    // twice. So a missing selection reports the first text, and a failed post reports the second.
    if (tab == PackageTab)
        state.PendingErrorText = QStringLiteral("Bağlantı Hatası! Lütfen Internet Explorer sürümünüzü kontrol ediniz");
    const auto failure = [&] {
        return ReportNotice{tab == PackageTab ? state.PendingErrorText : QStringLiteral("Tanımlanamayan Hata Oluştu"),
                            Uyari, Prompt::Icon::Critical};
    };

    const QTreeWidgetItem *selected = tab == PackageTab ? m_ui->lw2->currentItem() : m_ui->lw4->currentItem();
    if (!selected) {
        showNotice(failure());
        return;
    }
    const QString number = tab == PackageTab ? selected->text(0) : m_ui->Text21->text();
    const QString msgId = tab == PackageTab ? m_ui->Text11->text() : selected->text(0);
    const QString document =
        GatewayProtocol::messageTextDocument(state.gatewayUserName(), state.VantrelPassword, number, msgId);
    if (tab == PackageTab)
        state.PendingErrorText = QStringLiteral("Bağlantı Hatası! Mesaj merkezine bağlanılamıyor");

    bool delivered = false;
    QString reply;
    const ProviderSettings &settings = *m_ctx.provider;
    // exchangeStep shows the step in a wait and returns false if it was stopped, which leads to
    // showStopped.
    if (!StoppableWait::exchangeStep(state, this, QStringLiteral("Mesaj metni alınıyor..."), [&] {
            reply = GatewayProtocol::postDocument(settings.gatewayUrl, document, settings, &delivered);
        })) {
        showStopped();
        return;
    }
    // An undelivered post gives the failure notice; otherwise messageTexts turns the reply into a
    // notice, with failure() passed in.
    showNotice(delivered ? ReportFetch::messageTexts(reportTab(tab), reply, msgId, number, failure()) : failure());
}
