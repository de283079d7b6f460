#pragma once

#include "reports/reportfetch.h"
#include "reports/reportlist.h"
#include "reports/reportoutputs.h"
#include "reports/reportreplies.h"
#include "ui/appcontext.h"
#include "ui/page.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPrinter;
class StoppableWait;
class QTreeWidget;
class QTreeWidgetItem;
class PackageList;
class TavXpButton;
class zibPager;

namespace Ui {
class frmSMSReport;
}

// The page "SMS Raporları": the log of sent packages and the delivery report
// fetched last, on three tabs (one package, a date range, one number).
//
//   gateway reply --ReportReplies--> ReportList (m_list, every row of the report)
//        |                              |  status filter (tick boxes), pages of 28
//        v                              v
//   summary boxes, chart values     lw2 / lw3 / lw4 + their pagers (one page, names
//   (PageStates::frmGrafik)         looked up in the phone book per page shown)
//
// The list is shared by the three tabs: a fetch, a tab change and several
// output operations replace it. The page holds the widgets and the order of
// the steps; what a reply means is ReportFetch's, the filter and the rows on a
// page ReportPaging's, the printout, spreadsheet and chart ReportOutputs', the
// numbers to resend or remove ReportNumbers'. The actions on a fetched report
// (resend, removal, the three outputs) are in frmsmsreportactions.cpp.
class frmSMSReport : public Page
{
    Q_OBJECT
public:
    enum Tab { PackageTab = 0, DateRangeTab = 1, NumberTab = 2 };

    explicit frmSMSReport(AppContext &ctx, QWidget *parent = nullptr);
    ~frmSMSReport() override;

    void load() override;

    // The page reset: a new empty list, the list views emptied, every pager at 1/0.
    void pageReset();
    void CreateFieldsRS();
    void CreateFieldsLW();
    void grid1ayar();
    // One page of tab 0 or 1 (names from the phone book) or of tab 2. false with
    // the description when the phone-book lookup failed.
    bool getData(QTreeWidget *lw, zibPager *pager, QString *error = nullptr);
    bool getData2(QTreeWidget *lw, zibPager *pager);

    // "Rapor Görüntüle" of tab 0 and tab 1: the button steps around the fetch.
    void raporGoruntule(Tab tab);
    void RaporCek() { fetchStatusReport(PackageTab); }
    void RaporCek2() { fetchStatusReport(DateRangeTab); }

    // The status filter of tab 0 (Check1-Check4) and tab 1 (Check5-Check8).
    void DurumFiltrele() { applyStatusFilter(PackageTab); }
    void DurumFiltrele2() { applyStatusFilter(DateRangeTab); }
    // A pager's step: 1 next page, 2 previous page.
    void pageStep(Tab tab, int direction);

    // Tab 2: the packages sent to the number in Text21 between two dates.
    void NumaraRaporCek();
    // "Mesaj Göster" of tab 0 and tab 2: the texts one package carried to one number.
    void MesajGoster(Tab tab);
    // Tabs 0 and 1: the failed numbers to the record-sending page; the rejected
    // numbers out of the phone book.
    void YenidenGonder(Tab tab);
    void ReddedilenleriSil(Tab tab);

    // "Yazıcıya Gönder" (tabs 0 and 1), "Excel'e Gönder" (every tab) and
    // "Grafik Göster" (tabs 0 and 1).
    void RaporYazdir(Tab tab);
    void ExceleGonder(Tab tab);
    void GrafikGoster();

    // Where a printout goes: by default the system's default printer, or null
    // when there is none. Tests print into a PDF file instead.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    void setPrinterFactory(PrinterFactory factory) { m_printer = std::move(factory); }

    const ReportList &reportList() const { return m_list; }

private:
    static ReportTab reportTab(Tab tab) { return ReportTab(tab); }

    struct TabControls {
        QTreeWidget *list = nullptr;
        zibPager *pager = nullptr;
        std::array<QCheckBox *, 4> checks{}; // pending, delivered, timed out, rejected
        QList<TavXpButton *> fetchButtons;   // disabled while the tab fetches
    };

    // Nothing to resend or remove: the message, then every status shown again.
    void nothingToDo(Tab tab, const QString &text);
    bool checkNumberBox();
    bool anyTicked(Tab tab) const;
    // The report as it is about to be discarded by an output that ended.
    void discardReport();
    // An output's refusal shown (and the report dropped when it says so); false without one.
    bool refuseOutput(const std::optional<ReportOutputs::Refusal> &refusal);
    void showNotice(const ReportNotice &notice);

    // getData's first steps: the list view emptied, the pager brought within the
    // pages; the view rows of the page to show (empty when nothing shows).
    std::pair<int, int> startPage(QTreeWidget *lw, zibPager *pager);
    void showPage(QTreeWidget *lw, zibPager *pager, const QList<QStringList> &rows);
    void fetchStatusReport(Tab tab);
    void applyStatusFilter(Tab tab);
    void setTickBoxes(Tab tab, bool enabled, bool ticked);
    bool refill(Tab tab);
    void writeSummary(Tab tab, const ReportReplies::StatusReport &report);
    QString selectedPackageId() const;
    void loadPackageList();
    void showFetchFailure(Tab tab, const QString &description);
    // Reads a whole reply with `read` on a thread of its own under the wait box
    // (its steps and count), the window painting; as ReportFetch::readReply.
    bool readOffThread(const QString &reply, const ReportFetch::Reader &read);
    // Lets the wait box repaint, at most a few times a second; user input stays out.
    void yieldToWaitBox(bool force = false);
    void setWaitStep(const QString &text);
    void closeWaitBox();
    // A request to the provider under the fetch's wait (its "Vazgeç" cuts it):
    // true when it ran to its end, false when the user stopped it.
    bool askProvider(const std::function<void()> &request);
    // Whether the user stopped the fetch under way.
    bool fetchStopped() const;
    // What a stopped fetch says; nothing on the page changed.
    void showStopped();

    AppContext &m_ctx;
    // The wait of the fetch under way, if any.
    StoppableWait *m_wait = nullptr;
    std::unique_ptr<Ui::frmSMSReport> m_ui;
    std::array<TabControls, 3> m_tabs;
    ReportList m_list;
    // The log of sent packages DataGrid1 shows.
    PackageList *m_packages = nullptr;
    // The log id of the package chosen while the log is shown anew; -1 none.
    qint64 m_chosenPackage = -1;
    bool m_reloadingPackages = false;
    QElapsedTimer m_sinceYield;
    PrinterFactory m_printer;
};
