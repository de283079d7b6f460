#include "reports/frmsmsreport.h"

#include "ui_frmsmsreport.h"

#include "controls/tavxpbutton.h"
#include "controls/zibpager.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "reports/contactnames.h"
#include "reports/frmgrafik.h"
#include "reports/reportprint.h"
#include "core/sheets/spreadsheetexport.h"
#include "reports/rejectedcontacts.h"
#include "ui/gridcolumns.h"
#include "ui/inputguard.h"
#include "ui/pagestates.h"
#include "ui/waitbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QHash>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTreeWidget>

namespace {

const QString Uyari = QStringLiteral("Uyarı");
const QString CrLf = QStringLiteral("\r\n");

const QString StepFetching = QStringLiteral("Raporunuz Mesaj Merkezinden Çekiliyor...Lütfen Bekleyiniz.");
const QString StepCounting = QStringLiteral("Raporunuzdaki Kayıt Sayısı Hesaplanıyor...Lütfen Bekleyiniz.");
const QString StepListing = QStringLiteral("Rapor Listesi Oluşturuluyor...Lütfen Bekleyiniz.");

const QString WrongLogin = QStringLiteral("Hatalı Kullanıcı Adı veya Parola");
const QString FetchFailure = QStringLiteral("Bir Hata Oluştu. Lütfen İnternet Bağlantınızı Kontrol Ediniz") + CrLf
                             + QStringLiteral("İnternete Bağlı Olmadan Rapor Güncelleyemezsiniz.");

QString noConnectionText(frmSMSReport::Tab tab)
{
    if (tab == frmSMSReport::PackageTab)
        return QStringLiteral("Bağlantı Hatası! İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz") + CrLf
               + QStringLiteral("İnternet bağlantınızı denetleyen bir güvenlik uygulaması Textoria'in internete "
                                "çıkışını engelliyor olabilir.");
    return QStringLiteral("İnternete Bağlı Olmadan Rapor Görüntüleyemezsiniz");
}

const QString NoReport = QStringLiteral("Önce Rapor Çekmelisiniz");
const QString NoPackageId =
    QStringLiteral("Bu gönderimin paket numarası yok: gönderimin sonucu alınamadığı için sorgulanacak bir paket "
                   "numarası bulunmuyor.") + CrLf
    + QStringLiteral("Gönderilen mesajları \"İki Tarih Arasında SMS Gönderim Raporu\" ile kontrol edebilirsiniz.");
const QString CheckNumber = QStringLiteral("GSMNo Alanını Kontrol Ediniz");
const QString CheckConnection = QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz");
const QString NothingSent = QStringLiteral("Bu Tarihler Arasında Gönderilmiş SMS Bulunamadı");
const QString Unidentified = QStringLiteral("Tanımlanamayan Hata Oluştu");

// Pixels from the list views' column widths in twips.
constexpr int twips(int t) { return t / 15; }

// The wait box shows at most this often while a long reply is read.
constexpr qint64 YieldIntervalMs = 250;

} // namespace

frmSMSReport::frmSMSReport(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmSMSReport"), QSize(593, 462), parent), m_ctx(ctx), m_ui(new Ui::frmSMSReport)
{
    m_ui->setupUi(this);
    setFixedSize(designedSize());

    m_tabs[PackageTab] = {m_ui->lw2, m_ui->zibPager1, {m_ui->Check1, m_ui->Check2, m_ui->Check3, m_ui->Check4},
                          {m_ui->TavXpButton1, m_ui->TavXpButton10, m_ui->TavXpButton13, m_ui->TavXpButton3,
                           m_ui->TavXpButton2, m_ui->TavXpButton15, m_ui->TavXpButton11}};
    m_tabs[DateRangeTab] = {m_ui->lw3, m_ui->zibPager2, {m_ui->Check5, m_ui->Check6, m_ui->Check7, m_ui->Check8},
                            {m_ui->TavXpButton4, m_ui->TavXpButton14, m_ui->TavXpButton6, m_ui->TavXpButton5,
                             m_ui->TavXpButton16, m_ui->TavXpButton12}};
    m_tabs[NumberTab] = {m_ui->lw4, m_ui->zibPager3, {}, {m_ui->TavXpButton9, m_ui->TavXpButton8, m_ui->TavXpButton7}};

    // The three captions share the page's width instead of scrolling out of sight.

    m_printer = [] {
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        return printer.isNull() ? nullptr : std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
    };

    m_packageModel = new RecordSetModel(this);
    m_ui->DataGrid1->setModel(m_packageModel);
    m_ui->DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->DataGrid1->verticalHeader()->setDefaultSectionSize(18);
    for (QTreeWidget *lw : {m_ui->lw2, m_ui->lw3, m_ui->lw4}) {
        lw->setSelectionBehavior(QAbstractItemView::SelectRows);
        lw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    for (Tab tab : {PackageTab, DateRangeTab}) {
        for (QCheckBox *box : m_tabs[tab].checks)
            connect(box, &QCheckBox::toggled, this, [this, tab] { applyStatusFilter(tab); });
    }
    for (Tab tab : {PackageTab, DateRangeTab, NumberTab})
        connect(m_tabs[tab].pager, &zibPager::PageChange, this, [this, tab](int d) { pageStep(tab, d); });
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
    const QString preset = m_ctx.pages ? m_ctx.pages->frmSMSReport.prm1gsmno : QString();
    if (!preset.isEmpty()) {
        m_ui->Text21->setText(preset);
        m_ui->SSTab1->setCurrentIndex(NumberTab);
    }
    for (Tab tab : {PackageTab, DateRangeTab})
        setTickBoxes(tab, false, true);
}

void frmSMSReport::loadPackageList()
{
    m_packages = RecordSet();
    if (Db::OpenDatabase()) {
        if (auto rs = Sql::recordSet(Db::DbConnection(), QStringLiteral("select * from GidenMesaj order by msgdate desc"))) {
            m_packages = std::move(*rs);
            // The log keeps ISO moments; the grid shows them as users write them.
            const int date = m_packages.fieldIndex(QStringLiteral("msgdate"));
            for (int r = 0; date >= 0 && r < m_packages.totalCount(); ++r) {
                const QDateTime moment = parseDateTimeText(m_packages.value(r, date).toString());
                if (moment.isValid())
                    m_packages.setValue(r, date, displayDateTime(moment));
            }
        }
    }
    m_packageModel->setRecordSet(&m_packages);
    m_packageModel->refresh();
    if (m_packages.recordCount() > 0)
        m_ui->DataGrid1->selectRow(0);
}

void frmSMSReport::grid1ayar()
{
    QTableView *grid = m_ui->DataGrid1;
    const int columns = m_packageModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString name = m_packages.field(c).name;
        if (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            grid->setColumnHidden(c, true);
        else if (name == u"msgid")
            grid->setColumnWidth(c, twips(800));
        else if (name == u"msgtype")
            grid->setColumnWidth(c, twips(1800));
        else if (name == u"msgbody")
            grid->setColumnWidth(c, twips(3300));
        else if (name == u"msgdate")
            grid->setColumnWidth(c, twips(1800));
    }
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
    m_list.reset();
}

void frmSMSReport::CreateFieldsLW()
{
    const QStringList statusColumns = {QStringLiteral("GsmNo"), QStringLiteral("Ad"), QStringLiteral("Soyad"),
                                       QStringLiteral("Durum")};
    for (QTreeWidget *lw : {m_ui->lw2, m_ui->lw3}) {
        lw->clear();
        lw->setColumnCount(4);
        lw->setHeaderLabels(statusColumns);
        // The report gives numbers with the country code.
        GridColumns::setNumberColumnWidth(lw, 0, twips(1200), GridColumns::ReportedGsmNoDigits);
        for (int c = 1; c < 4; ++c)
            lw->setColumnWidth(c, twips(1100));
    }
    m_ui->lw4->clear();
    m_ui->lw4->setColumnCount(2);
    m_ui->lw4->setHeaderLabels({QStringLiteral("MsgID"), QStringLiteral("Tarih")});
    m_ui->lw4->setColumnWidth(0, twips(2300));
    m_ui->lw4->setColumnWidth(1, twips(2200));
}

std::pair<int, int> frmSMSReport::startPage(QTreeWidget *lw, zibPager *pager)
{
    lw->clear();
    if (!m_list.hasVisibleRows())
        return {0, 0};
    // A narrower filter can leave the pager past the last page: show the last one.
    const int pages = m_list.pageCount();
    if (pager->CurrentPage() > pages)
        pager->setCurrentPage(pages);
    else if (pager->CurrentPage() < 1)
        pager->setCurrentPage(1);
    return m_list.pageRange(pager->CurrentPage());
}

void frmSMSReport::showPage(QTreeWidget *lw, zibPager *pager, const QList<QTreeWidgetItem *> &items)
{
    lw->addTopLevelItems(items);
    pager->setTotalPageSize(m_list.pageCount());
    if (lw->topLevelItemCount() > 0)
        lw->setCurrentItem(lw->topLevelItem(0));
}

bool frmSMSReport::getData(QTreeWidget *lw, zibPager *pager, QString *error)
{
    const auto [first, last] = startPage(lw, pager);
    if (first == last)
        return true;

    QStringList numbers;
    for (int v = first; v < last; ++v)
        numbers.append(m_list.gsmNo(m_list.sourceRow(v)).toString());
    QString why;
    if (!Db::OpenDatabase(&why)) {
        if (error)
            *error = why;
        return false;
    }
    const auto names = ContactNames::lookup(Db::DbConnection(), numbers, &why);
    if (!names) {
        if (error)
            *error = why;
        return false;
    }
    QList<QTreeWidgetItem *> items;
    for (int v = first; v < last; ++v) {
        const int row = m_list.sourceRow(v);
        const ContactNames::Name name = names->value(ContactNames::lookupKey(m_list.gsmNo(row)));
        items.append(new QTreeWidgetItem(QStringList{m_list.gsmNo(row).toString(), name.ad, name.soyad,
                                                     m_list.durum(row)}));
    }
    showPage(lw, pager, items);
    return true;
}

bool frmSMSReport::getData2(QTreeWidget *lw, zibPager *pager)
{
    const auto [first, last] = startPage(lw, pager);
    if (first == last)
        return true;
    QList<QTreeWidgetItem *> items;
    for (int v = first; v < last; ++v) {
        const int row = m_list.sourceRow(v);
        items.append(new QTreeWidgetItem(QStringList{m_list.mesajId(row).toString(), m_list.gsmNo(row).toString()}));
    }
    showPage(lw, pager, items);
    return true;
}

bool frmSMSReport::refill(Tab tab)
{
    const TabControls &t = m_tabs[tab];
    if (tab == NumberTab)
        return getData2(t.list, t.pager);
    return getData(t.list, t.pager);
}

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

void frmSMSReport::applyStatusFilter(Tab tab)
{
    static constexpr ReportStatus order[] = {ReportStatus::Pending, ReportStatus::Delivered, ReportStatus::TimedOut,
                                             ReportStatus::Rejected};
    ReportStatusSet ticked = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_tabs[tab].checks[i]->isChecked())
            ticked |= ReportStatusSet(order[i]);
    }
    m_ctx.state->DurumFiltresi = durumFiltresiText(ticked);
    // A closed list takes no filter; getData then shows it empty, pager unchanged.
    m_list.setFilter(ticked);
    refill(tab);
}

void frmSMSReport::setTickBoxes(Tab tab, bool enabled, bool ticked)
{
    for (QCheckBox *box : m_tabs[tab].checks) {
        box->setEnabled(enabled);
        box->setChecked(ticked); // a change runs the filter step (toggled)
    }
}

QString frmSMSReport::selectedPackageId() const
{
    const QModelIndex current = m_ui->DataGrid1->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    if (row < 0 || row >= m_packages.recordCount())
        return QString();
    return m_packages.value(row, 1).toString();
}

void frmSMSReport::raporGoruntule(Tab tab)
{
    if (tab == PackageTab && m_packages.recordCount() == 0) {
        m_ctx.prompt->message(QStringLiteral("Raporlanacak mesaj gönderim kaydı bulunamadı."), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    if (tab == PackageTab && selectedPackageId().isEmpty()) {
        // A send whose outcome was never received has no package number to ask for.
        m_ctx.prompt->message(NoPackageId, Uyari, Prompt::Icon::Information);
        return;
    }
    const QList<TavXpButton *> buttons = m_tabs[tab].fetchButtons;
    for (TavXpButton *b : buttons)
        b->setEnabled(false);
    {
        // Nothing of the main window takes input until the report is in.
        InputGuard guard(this);
        frmBekle::showShared(*m_ctx.state, false, window());
        fetchStatusReport(tab);
        closeWaitBox();
    }
    for (QCheckBox *box : m_tabs[tab].checks)
        box->setEnabled(true);
    for (TavXpButton *b : buttons)
        b->setEnabled(true);
}

void frmSMSReport::fetchStatusReport(Tab tab)
{
    setTickBoxes(tab, false, true);
    setWaitStep(StepFetching);
    yieldToWaitBox(true);

    const AppState &st = *m_ctx.state;
    Gateway gateway(*m_ctx.provider, *m_ctx.buffers);
    QString msgId;
    QString reply;
    if (tab == PackageTab) {
        msgId = selectedPackageId();
        reply = gateway.getmsgstatus(st.gatewayUserName(), st.VantrelPassword, msgId);
    } else {
        const QString format = QStringLiteral("yyyy-MM-dd");
        reply = gateway.getmsgstatustodate(st.gatewayUserName(), st.VantrelPassword,
                                           m_ui->DTPicker1->date().toString(format),
                                           m_ui->DTPicker2->date().toString(format));
    }

    // No answer, a web server's page instead of the gateway, or a refused login:
    // nothing on the page changes.
    if (reply == u"-1" || ReportReplies::isHtmlPage(reply)) {
        m_ctx.prompt->message(noConnectionText(tab), Uyari, Prompt::Icon::Information);
        if (tab == DateRangeTab)
            setTickBoxes(tab, false, true);
        return;
    }
    if (ReportReplies::isRefusal(reply)) {
        m_ctx.prompt->message(WrongLogin, Uyari, Prompt::Icon::Critical);
        return;
    }
    yieldToWaitBox(true);

    if (tab == DateRangeTab) {
        struct Code {
            const char16_t *reply;
            QString text;
            Prompt::Icon icon;
        };
        static const Code codes[] = {
            {u"100", QStringLiteral("Server Yoğun Lütfen Daha Sonra Tekrar Deneyiniz"), Prompt::Icon::Critical},
            {u"17", QStringLiteral("Hatalı Tarih Girişi"), Prompt::Icon::Critical},
            {u"18", QStringLiteral("Bu Tarihler Arasında Gönderilmiş Rapor Yok."), Prompt::Icon::Information},
            {u"19", QStringLiteral("Tanımlanamıyan Hata."), Prompt::Icon::Critical},
        };
        for (const Code &c : codes) {
            if (reply == c.reply) {
                m_list.close();
                if (c.icon == Prompt::Icon::Information)
                    closeWaitBox();
                m_ctx.prompt->message(c.text, QStringLiteral("Uyar"), c.icon);
                return;
            }
        }
    }

    AppState &state = *m_ctx.state;
    state.ProgressTotal = 0;
    state.ProgressDone = 0;
    ReportReplies::StatusReport report;
    if (!reply.isEmpty()) {
        setWaitStep(StepCounting);
        yieldToWaitBox(true);
        state.ProgressTotal = ReportReplies::lineCount(reply);
        if (frmBekle *box = frmBekle::shared())
            box->startProgressTimer();
        setWaitStep(StepListing);
        yieldToWaitBox(true);
        QString why;
        const bool ok = ReportReplies::parseStatusReport(reply, report, &why, [this, &state](qint32 done) {
            state.ProgressDone = done;
            yieldToWaitBox();
        });
        if (!ok) {
            showFetchFailure(tab, why);
            return;
        }
        state.ProgressDone = report.total;
    }

    const TabControls &t = m_tabs[tab];
    t.list->clear();
    m_list = std::move(report.list);
    t.pager->setCurrentPage(1);
    t.pager->setTotalPageSize(0);
    QString why;
    if (!getData(t.list, t.pager, &why)) {
        showFetchFailure(tab, why);
        return;
    }
    if (tab == PackageTab)
        m_ui->Text11->setText(msgId);
    else {
        m_ui->Text12->setText(m_ui->DTPicker1->text());
        m_ui->Text13->setText(m_ui->DTPicker2->text());
    }
    writeSummary(tab, report);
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
    const QString text = tab == PackageTab ? description + CrLf + FetchFailure : FetchFailure;
    closeWaitBox();
    m_ctx.prompt->message(text, Uyari, Prompt::Icon::Critical);
}

void frmSMSReport::yieldToWaitBox(bool force)
{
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

bool frmSMSReport::checkNumberBox()
{
    if (!CheckGsmNo(m_ui->Text21->text()).isEmpty())
        return true;
    m_ctx.prompt->message(CheckNumber, Uyari, Prompt::Icon::Information);
    m_ui->Text21->setFocus();
    return false;
}

void frmSMSReport::NumaraRaporCek()
{
    const QList<TavXpButton *> buttons = m_tabs[NumberTab].fetchButtons;
    for (TavXpButton *b : buttons)
        b->setEnabled(false);
    if (!checkNumberBox()) {
        for (TavXpButton *b : buttons)
            b->setEnabled(true);
        return;
    }

    // The message of the outcome, shown once the wait box is gone.
    QString text;
    Prompt::Icon icon = Prompt::Icon::Critical;
    {
        InputGuard guard(this);
        frmBekle::showShared(*m_ctx.state, false, window());
        setWaitStep(StepFetching);
        yieldToWaitBox(true);

        const AppState &st = *m_ctx.state;
        const QString format = QStringLiteral("yyyy-MM-dd");
        const QString document = GatewayProtocol::numberHistoryDocument(
            st.gatewayUserName(), st.VantrelPassword, m_ui->Text21->text(), m_ui->DTPicker3->date().toString(format),
            m_ui->DTPicker4->date().toString(format));
        yieldToWaitBox(true);
        const ProviderSettings &settings = *m_ctx.provider;
        bool delivered = false;
        const QString reply = GatewayProtocol::postDocument(settings.gatewayUrl, document, settings, &delivered);

        if (!delivered) {
            text = CheckConnection;
        } else if (ReportReplies::isHtmlPage(reply) || reply == u"-1") {
            text = CheckConnection + QStringLiteral(". Bir Güvenlik Uygulaması Internet Bağlantınızı Denetliyor "
                                                    "Olabilir.");
        } else if (ReportReplies::isRefusal(reply)) {
            text = WrongLogin;
        } else if (reply == u"08") {
            text = NothingSent;
            icon = Prompt::Icon::Information;
        } else {
            AppState &state = *m_ctx.state;
            state.ProgressTotal = 0;
            state.ProgressDone = 0;
            ReportList history;
            bool ok = true;
            if (!reply.isEmpty()) {
                setWaitStep(StepCounting);
                yieldToWaitBox(true);
                state.ProgressTotal = ReportReplies::lineCount(reply);
                setWaitStep(StepListing);
                yieldToWaitBox(true);
                if (frmBekle *box = frmBekle::shared())
                    box->startProgressTimer();
                ok = ReportReplies::parseNumberHistory(reply, history, nullptr, [this, &state](qint32 done) {
                    state.ProgressDone = done;
                    yieldToWaitBox();
                });
                state.ProgressDone = state.ProgressTotal;
            }
            // A history that cannot be read whole leaves the previous one on show.
            if (!ok) {
                text = CheckConnection;
            } else {
                m_list = std::move(history);
                m_ui->lw4->clear();
                m_ui->zibPager3->setCurrentPage(1);
                m_ui->zibPager3->setTotalPageSize(0);
                getData2(m_ui->lw4, m_ui->zibPager3);
            }
        }
        closeWaitBox();
    }
    for (TavXpButton *b : buttons)
        b->setEnabled(true);
    if (!text.isEmpty())
        m_ctx.prompt->message(text, Uyari, icon);
}

void frmSMSReport::MesajGoster(Tab tab)
{
    if (tab == NumberTab && !checkNumberBox())
        return;
    if (!m_list.hasVisibleRows()) {
        m_ctx.prompt->message(QStringLiteral("Gösterilecek mesaj bulunamadı."), Uyari, Prompt::Icon::Information);
        return;
    }
    AppState &state = *m_ctx.state;
    if (tab == PackageTab)
        state.PendingErrorText = QStringLiteral("Bağlantı Hatası! Lütfen Internet Explorer sürümünüzü kontrol ediniz");
    const auto failed = [&] {
        m_ctx.prompt->message(tab == PackageTab ? state.PendingErrorText : Unidentified, Uyari,
                              Prompt::Icon::Critical);
    };

    const QTreeWidgetItem *selected = tab == PackageTab ? m_ui->lw2->currentItem() : m_ui->lw4->currentItem();
    if (!selected) {
        failed();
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
    {
        InputGuard guard(this);
        const ProviderSettings &settings = *m_ctx.provider;
        reply = GatewayProtocol::postDocument(settings.gatewayUrl, document, settings, &delivered);
    }
    if (!delivered) {
        failed();
        return;
    }
    const QString connection = QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.") + CrLf;
    if (ReportReplies::isHtmlPage(reply) || reply == u"-1") {
        m_ctx.prompt->message(tab == PackageTab ? connection
                                       + QStringLiteral("İnternet Bağlantınız kapalı ya da bir güvenlik uygulaması "
                                                        "internet bağlantınızı kontrol ediyor olabilir.")
                                                : CheckConnection,
                              Uyari, Prompt::Icon::Critical);
        return;
    }
    if (reply == u"04" && tab == PackageTab) {
        m_ctx.prompt->message(connection + QStringLiteral("Proxy ya da güvenlik duvarı ayarlarınız programın "
                                                          "çalışmasına izin vermiyor olabilir."),
                              Uyari, Prompt::Icon::Critical);
        return;
    }
    if (ReportReplies::isRefusal(reply)) {
        m_ctx.prompt->message(WrongLogin, Uyari, Prompt::Icon::Critical);
        return;
    }
    if (reply == u"08") {
        m_ctx.prompt->message(NothingSent, Uyari, Prompt::Icon::Information);
        return;
    }
    const std::optional<QStringList> bodies = ReportReplies::messageBodies(reply);
    if (!bodies) {
        failed();
        return;
    }
    QString heading;
    QString body;
    if (bodies->size() < 2) {
        heading = QStringLiteral(" numaralı GSM hattına giden mesaj :");
        body = bodies->first();
    } else {
        heading = QStringLiteral(" numaralı GSM hattına giden mesajlar :");
        for (int n = 0; n < bodies->size(); ++n)
            body += QStringLiteral("Mesaj %1 : ").arg(n + 1) + bodies->at(n) + CrLf;
    }
    m_ctx.prompt->message(msgId + QStringLiteral(" mesaj paketindeki ") + number + heading + CrLf + CrLf + body,
                          QStringLiteral("Textoria"), Prompt::Icon::Information);
}

QList<frmSMSReport::Collected> frmSMSReport::collectNumbers(ReportStatusSet statuses) const
{
    QList<int> rows;
    for (int r = 0; r < m_list.totalCount(); ++r) {
        const std::optional<qint16> code = m_list.code(r);
        if (code && (statuses & ReportStatusSet(statusOf(*code))))
            rows.append(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) { return m_list.gsmNo(a) < m_list.gsmNo(b); });
    // Each number once, however its forms sort ("5321234567", "905321234567",
    // "+905321234567" all end in the same ten characters).
    QList<Collected> out;
    QHash<QString, qsizetype> seen;
    for (int r : std::as_const(rows)) {
        const QString number = m_list.gsmNo(r).right(10).toString();
        const qint16 code = *m_list.code(r);
        const bool known = code == 2 || code == 4 || code == 6;
        const auto it = seen.constFind(number);
        if (it == seen.cend()) {
            seen.insert(number, out.size());
            out.append({number, known});
        } else if (known) {
            out[*it].knownRejection = true;
        }
    }
    return out;
}

void frmSMSReport::nothingToDo(Tab tab, const QString &text)
{
    m_ctx.prompt->message(text, Uyari, Prompt::Icon::Information);
    m_list.clearFilter();
    setTickBoxes(tab, m_tabs[tab].checks.front()->isEnabled(), true);
    refill(tab);
}

void frmSMSReport::YenidenGonder(Tab tab)
{
    const QString nothing = QStringLiteral("Gönderilecek mesaj bulunamadı.");
    if (!m_list.isOpen()) {
        m_ctx.prompt->message(NoReport, Uyari, Prompt::Icon::Information);
        return;
    }
    const ReportStatusSet failedStatuses = ReportStatusSet(ReportStatus::Rejected) | ReportStatusSet(ReportStatus::TimedOut);
    const QList<Collected> collected = m_list.hasVisibleRows() ? collectNumbers(failedStatuses) : QList<Collected>();
    if (collected.isEmpty()) {
        nothingToDo(tab, nothing);
        return;
    }
    QStringList handed;
    for (const Collected &c : collected) {
        if (!NormalizeGsmNo(c.number).isEmpty())
            handed.append(c.number);
    }
    if (m_ctx.pages)
        m_ctx.pages->frmKaySMS.rsKopuk.append(handed);
    pageReset();
    if (handed.isEmpty()) {
        m_ctx.prompt->message(nothing, QStringLiteral("Textoria"), Prompt::Icon::Information);
        return;
    }
    // DetachForm closes this page: from here on only the navigator is used.
    PageNavigator *navigator = m_ctx.navigator;
    if (!navigator)
        return;
    navigator->DetachForm();
    navigator->AttachForm(QStringLiteral("frmKaySMS"));
}

void frmSMSReport::ReddedilenleriSil(Tab tab)
{
    const QString nothing = QStringLiteral("Silinecek kayıt bulunamadı.");
    if (!m_list.isOpen()) {
        m_ctx.prompt->message(NoReport, Uyari, Prompt::Icon::Information);
        return;
    }
    if (!m_list.hasVisibleRows()) {
        nothingToDo(tab, nothing);
        return;
    }
    if (m_ctx.prompt->message(QStringLiteral("Reddedilen numaraları telefon defterinizden silmek üzeresiniz.Devam "
                                             "etmek istiyor musunuz?"),
                              QStringLiteral("Reddedilen Gönderimler"), Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QList<Collected> collected = collectNumbers(ReportStatusSet(ReportStatus::Rejected));
    if (collected.isEmpty()) {
        nothingToDo(tab, nothing);
        return;
    }
    // Only the codes the gateway names for a rejected number remove a contact;
    // a row counted as rejected for a code nobody knows never does.
    QStringList numbers;
    int passedOver = 0;
    for (const Collected &c : collected) {
        if (c.knownRejection)
            numbers.append(c.number);
        else
            ++passedOver;
    }
    QString why;
    std::optional<int> removed;
    if (Db::OpenDatabase(&why))
        removed = RejectedContacts::remove(Db::DbConnection(), numbers, &why);
    if (!removed) {
        m_ctx.prompt->message(QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurunuz")
                                  + CrLf + QStringLiteral("Sistem mesajı : ") + why,
                              Uyari, Prompt::Icon::Critical);
        return;
    }
    pageReset();
    QString text = QStringLiteral("Reddedilen GSM numaraları telefon defterinizden başarıyla silindi.") + CrLf
                   + QStringLiteral("Silinen kişi sayısı : %1").arg(*removed);
    if (passedOver > 0)
        text += CrLf + QStringLiteral("Durum kodu tanınmadığı için silinmeyen numara sayısı : %1").arg(passedOver);
    m_ctx.prompt->message(text, QStringLiteral("Textoria"), Prompt::Icon::Information);
}

bool frmSMSReport::anyTicked(Tab tab) const
{
    return std::any_of(m_tabs[tab].checks.cbegin(), m_tabs[tab].checks.cend(),
                       [](const QCheckBox *box) { return box->isChecked(); });
}

void frmSMSReport::discardReport()
{
    m_list.close();
    pageReset();
}

void frmSMSReport::RaporYazdir(Tab tab)
{
    AppState &state = *m_ctx.state;
    Prompt &prompt = *m_ctx.prompt;
    const QString title = QStringLiteral("Textoria rapor yazdırma");
    if (!m_list.isOpen()) {
        prompt.message(NoReport, Uyari, Prompt::Icon::Information);
        return;
    }
    if (!m_list.hasVisibleRows()) {
        prompt.message(QStringLiteral("Yazıcıya gönderilecek rapor bulunamadı."), Uyari, Prompt::Icon::Information);
        // A report the ticks merely hide is kept: it would have to be fetched again.
        if (m_list.totalCount() == 0)
            discardReport();
        return;
    }
    if (!anyTicked(tab)) {
        prompt.message(QStringLiteral("Lütfen yazıcıya göndermek istediğiniz durum bilgilerini seçin"),
                       QStringLiteral("Textoria"), Prompt::Icon::Information);
        return;
    }
    if (prompt.message(QStringLiteral("Mesaj Raporlarını Yazıcıya Göndermek İstediğinizden Eminmisiniz"), Uyari,
                       Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;

    state.PendingErrorText = QStringLiteral("Veritabanı bağlantısı kurulamıyor");
    bool printed = false;
    QString failure;
    {
        InputGuard guard(this);
        frmBekle::showShared(state, false, nullptr);
        QString why;
        QList<ReportPrint::Row> rows;
        std::optional<QHash<QString, ContactNames::Name>> names;
        if (Db::OpenDatabase(&why)) {
            QStringList numbers;
            for (int v = 0; v < m_list.count(); ++v)
                numbers << m_list.gsmNo(m_list.sourceRow(v)).toString();
            names = ContactNames::lookup(Db::DbConnection(), numbers, &why);
        }
        if (!names) {
            failure = state.PendingErrorText + CrLf + QStringLiteral("Oluşan Hata : ") + why;
        } else {
            rows.reserve(m_list.count());
            for (int v = 0; v < m_list.count(); ++v) {
                const int row = m_list.sourceRow(v);
                const QString number = ContactNames::lookupKey(m_list.gsmNo(row));
                const ContactNames::Name name = names->value(number);
                rows.append({m_list.mesajId(row).toString(), number, name.ad, name.soyad, QString(), m_list.durum(row)});
            }
            yieldToWaitBox(true);
            std::unique_ptr<QPrinter> printer = m_printer ? m_printer() : nullptr;
            printed = printer && ReportPrint::Yazdir(*printer, rows);
            if (!printed)
                state.PendingErrorText = QStringLiteral("Yazdırma işlemi yapılamadı. Bilgisayarınızda tanımlı bir "
                                                        "yazıcı olmayabilir ya da yazıcınız kapalı olabilir.");
        }
        closeWaitBox();
    }
    if (!failure.isEmpty()) {
        prompt.message(failure, Uyari, Prompt::Icon::Critical);
        return;
    }
    if (printed) {
        prompt.message(QStringLiteral("Yazdırma işlemi başarıyla tamamlandı"), title, Prompt::Icon::Information);
        discardReport();
    } else {
        // A printer that refused costs no report: it can be printed again.
        prompt.message(state.PendingErrorText, title, Prompt::Icon::Critical);
    }
}

void frmSMSReport::ExceleGonder(Tab tab)
{
    AppState &state = *m_ctx.state;
    Prompt &prompt = *m_ctx.prompt;
    if (!m_list.isOpen()) {
        prompt.message(NoReport, Uyari, Prompt::Icon::Information);
        return;
    }
    if (tab == DateRangeTab)
        state.PendingErrorText.clear();
    if (!m_list.hasVisibleRows()) {
        if (tab == NumberTab) {
            prompt.message(QStringLiteral("Excel'e aktarılacak rapor bulunamadı."), Uyari, Prompt::Icon::Information);
            return;
        }
        prompt.message(QStringLiteral("Excel'e gönderilecek rapor bulunamadı."), Uyari, Prompt::Icon::Information);
        if (m_list.totalCount() == 0)
            discardReport();
        return;
    }
    if (tab != NumberTab && !anyTicked(tab)) {
        prompt.message(QStringLiteral("Lütfen Excel dosyası olarak kaydetmek istediğiniz durum bilgilerini seçin"),
                       QStringLiteral("Textoria"), Prompt::Icon::Information);
        return;
    }
    if (prompt.message(QStringLiteral("Mesaj Raporlarını Excele Kopyalamak İstediğinizden Eminmisiniz"), Uyari,
                       Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString path = GetExcelFileToSave(prompt);
    if (path.isEmpty())
        return;

    if (tab != NumberTab)
        state.PendingErrorText = QStringLiteral("Veritabanı bağlantısı kurulamıyor");
    const auto failed = [&](const QString &why) {
        closeWaitBox();
        prompt.message(tab == NumberTab ? QStringLiteral("Bir Hata Oluştu. Lütfen Excel Programınızın Kurulu "
                                                         "Olduğundan Emin Olunuz")
                                              + CrLf + why
                                        : state.PendingErrorText,
                       Uyari, Prompt::Icon::Critical);
    };

    bool written = false;
    {
        InputGuard guard(this);
        QString why;
        if (!Db::OpenDatabase(&why)) {
            failed(why);
            return;
        }
        frmBekle::showShared(state, false, nullptr);
        RecordSet table;
        if (tab == NumberTab) {
            table = RecordSet({{QStringLiteral("MSGID"), ReportList::MaxFieldLength},
                               {QStringLiteral("Tarih"), ReportList::MaxFieldLength}});
            for (int v = 0; v < m_list.count(); ++v) {
                const int row = m_list.sourceRow(v);
                table.appendRow({m_list.mesajId(row).toString(), m_list.gsmNo(row).toString()});
            }
        } else {
            if (tab == DateRangeTab)
                table.appendField(QStringLiteral("MsgID"));
            for (const char *name : {"GsmNo", "Ad", "Soyad", "Durum"})
                table.appendField(QString::fromLatin1(name));
            QStringList numbers;
            for (int v = 0; v < m_list.count(); ++v)
                numbers << m_list.gsmNo(m_list.sourceRow(v)).toString();
            const auto names = ContactNames::lookup(Db::DbConnection(), numbers, &why);
            if (!names) {
                failed(why);
                return;
            }
            for (int v = 0; v < m_list.count(); ++v) {
                const int row = m_list.sourceRow(v);
                const QString number = ContactNames::lookupKey(m_list.gsmNo(row));
                const ContactNames::Name name = names->value(number);
                RecordSet::Row values{number, name.ad, name.soyad, m_list.durum(row)};
                if (tab == DateRangeTab)
                    values.prepend(m_list.mesajId(row).toString());
                table.appendRow(values);
            }
        }
        SpreadsheetExport::WaitBox wait;
        wait.setStep = [this](const QString &text) { setWaitStep(text); };
        wait.close = [this] { closeWaitBox(); };
        wait.startProgressTimer = [] {
            if (frmBekle *box = frmBekle::shared())
                box->startProgressTimer();
        };
        wait.stopProgressTimer = [] {
            if (frmBekle *box = frmBekle::shared())
                box->stopProgressTimer();
        };
        wait.progressDone = &state.ProgressDone;
        wait.progressTotal = &state.ProgressTotal;
        ExportToExcelAndShow(table, path, table.fieldNames(), prompt, *m_ctx.shell, wait, &written);
        closeWaitBox();
    }
    // A file that was not written costs no report: it can be exported again.
    if (written)
        discardReport();
}

void frmSMSReport::GrafikGoster()
{
    if (!m_list.isOpen()) {
        m_ctx.prompt->message(NoReport, Uyari, Prompt::Icon::Information);
        return;
    }
    if (!m_list.hasVisibleRows()) {
        m_ctx.prompt->message(QStringLiteral("Görüntülenecek grafik rapor bulunamadı."), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    static const ChartPageState none;
    frmGrafik chart(m_ctx.pages ? m_ctx.pages->frmGrafik : none);
    chart.exec();
}
