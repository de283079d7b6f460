#include "reports/frmsmsreport.h"

#include "ui_frmsmsreport.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/platform/prompt.h"
#include "core/sheets/spreadsheetexport.h"
#include "reports/contactnames.h"
#include "reports/frmgrafik.h"
#include "reports/rejectedcontacts.h"
#include "reports/reportnumbers.h"
#include "reports/reportpaging.h"
#include "ui/exportwait.h"
#include "ui/inputguard.h"
#include "ui/offthread.h"
#include "ui/pagestates.h"
#include "ui/pagewrite.h"
#include "ui/waitbox.h"

#include <QCheckBox>
#include <QPrinter>

#include <atomic>

// The report page's actions on a fetched report: sending the failed numbers
// again, removing the rejected ones, and the printout, spreadsheet and chart.

using namespace ReportTexts;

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
    // Off the GUI thread: a million rows' numbers sorted and each taken once
    // (the list only read; input is held meanwhile, so nothing changes it).
    std::optional<QStringList> handed;
    RunOffThread([&handed, &list = std::as_const(m_list)] { handed = ReportNumbers::toResend(list); });
    if (!handed) {
        nothingToDo(tab, nothing);
        return;
    }
    if (m_ctx.pages)
        m_ctx.pages->frmKaySMS.rsKopuk.append(*handed);
    pageReset();
    if (handed->isEmpty()) {
        m_ctx.prompt->message(nothing, Textoria, Prompt::Icon::Information);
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
    std::optional<ReportNumbers::Removal> removal;
    RunOffThread([&removal, &list = std::as_const(m_list)] { removal = ReportNumbers::toRemove(list); });
    if (!removal) {
        nothingToDo(tab, nothing);
        return;
    }
    // Off the GUI thread: the deletes grow with the report, and Pellora may hold data.mdb.
    std::optional<int> removed;
    const QStringList &numbers = removal->numbers;
    const PageWrite::Result written = PageWrite::run(
        *m_ctx.prompt,
        [&](const QSqlDatabase &db, QString *error) {
            removed = RejectedContacts::remove(db, numbers, error);
            return removed.has_value();
        },
        Uyari);
    if (written.outcome == PageWrite::Outcome::Busy)
        return; // said; nothing deleted, the report stays for another try
    if (!written.written()) {
        m_ctx.prompt->message(QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurunuz")
                                  + CrLf + QStringLiteral("Sistem mesajı : ") + written.error,
                              Uyari, Prompt::Icon::Critical);
        return;
    }
    pageReset();
    QString text = QStringLiteral("Reddedilen GSM numaraları telefon defterinizden başarıyla silindi.") + CrLf
                   + QStringLiteral("Silinen kişi sayısı : %1").arg(*removed);
    if (removal->passedOver > 0)
        text += CrLf
                + QStringLiteral("Durum kodu tanınmadığı için silinmeyen numara sayısı : %1").arg(removal->passedOver);
    m_ctx.prompt->message(text, Textoria, Prompt::Icon::Information);
}

bool frmSMSReport::refuseOutput(const std::optional<ReportOutputs::Refusal> &refusal)
{
    if (!refusal)
        return false;
    showNotice(refusal->notice);
    if (refusal->discard)
        discardReport();
    return true;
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
    if (refuseOutput(ReportOutputs::printRefusal(m_list, anyTicked(tab))))
        return;
    if (prompt.message(QStringLiteral("Mesaj Raporlarını Yazıcıya Göndermek İstediğinizden Eminmisiniz"), Uyari,
                       Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;

    state.PendingErrorText = QStringLiteral("Veritabanı bağlantısı kurulamıyor");
    std::unique_ptr<QPrinter> printer = m_printer ? m_printer() : nullptr;
    // The job's name in the print queue: the program's report and its tab.
    if (printer)
        printer->setDocName(QStringLiteral("Textoria SMS Raporu - ") + m_ui->SSTab1->tabText(tab));
    ReportPrint::Outcome outcome = ReportPrint::Outcome::Refused;
    QString failure;
    {
        // The names are read a block of pages at a time and the pages painted
        // on a thread of their own: the window paints, and the wait box shows
        // the rows printed and its "Vazgeç" stops the printout (no job is left
        // in the queue).
        ExportWait box(state, this, true);
        const SpreadsheetExport::WaitBox wait = box.waitBox();
        const int count = m_list.count();
        std::atomic_ref<qint32>(*wait.progressTotal).store(count, std::memory_order_relaxed);
        const QString data = Db::databasePath();
        wait.run([&](OffThread::Job &job) {
            const Db::SideConnection side(data, QStringLiteral("report-print"), job.sideStop());
            if (!side.isOpen()) {
                failure = side.error();
                return;
            }
            if (!printer)
                return;
            const ReportPrint::RowBlock rows
                = ReportOutputs::printBlocks(m_list, [&side](const QStringList &numbers, QString *why) {
                      return ContactNames::lookup(side.db(), numbers, why);
                  });
            ReportPrint::Control control;
            control.stopped = [&job] { return job.stopped(); };
            control.progress = [&wait](int done) {
                std::atomic_ref<qint32>(*wait.progressDone).store(done, std::memory_order_relaxed);
            };
            QString why;
            outcome = ReportPrint::print(*printer, count, rows, control, &why);
            if (outcome == ReportPrint::Outcome::Unread)
                failure = why;
        });
        // "Vazgeç" also interrupts the names' read: a read that failed then is the stop.
        if (box.stopped() && outcome != ReportPrint::Outcome::Printed && outcome != ReportPrint::Outcome::Held) {
            outcome = ReportPrint::Outcome::Stopped;
            failure.clear();
        }
    }
    if (!failure.isEmpty()) {
        prompt.message(state.PendingErrorText + CrLf + QStringLiteral("Oluşan Hata : ") + failure, Uyari,
                       Prompt::Icon::Critical);
        return;
    }
    // Stopped by the user: nothing printed, nothing said, the report stays.
    if (outcome == ReportPrint::Outcome::Stopped)
        return;
    const bool printed = outcome == ReportPrint::Outcome::Printed || outcome == ReportPrint::Outcome::Held;
    const bool held = outcome == ReportPrint::Outcome::Held;
    if (!printed)
        state.PendingErrorText = QStringLiteral("Yazdırma işlemi yapılamadı. Bilgisayarınızda tanımlı bir "
                                                "yazıcı olmayabilir ya da yazıcınız kapalı olabilir.");
    if (printed && held) {
        // The queue keeps the job until its printer is started; printing again
        // would print it twice, so the report stays for a look, not for a retry.
        prompt.message(QStringLiteral("Rapor yazıcı kuyruğuna gönderildi; yazıcı durdurulmuş, iş yazıcı açıldığında "
                                      "basılacak."),
                       title, Prompt::Icon::Information);
    } else if (printed) {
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
    if (tab == DateRangeTab && m_list.isOpen())
        state.PendingErrorText.clear();
    if (refuseOutput(ReportOutputs::exportRefusal(m_list, reportTab(tab), anyTicked(tab))))
        return;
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
        QString why;
        if (!Db::OpenDatabase(&why)) {
            failed(why);
            return;
        }
        // The rows go to the file on a thread of their own as the writer asks
        // for them, their names read there a block at a time: the window
        // paints, and the wait box's "Vazgeç" stops the export.
        ExportWait box(state, this, false);
        SpreadsheetExport::WaitBox wait = box.waitBox();
        wait.startProgressTimer = box.onGuiThread([] {
            if (frmBekle *shown = frmBekle::shared())
                shown->startProgressTimer();
        });
        wait.stopProgressTimer = box.onGuiThread([] {
            if (frmBekle *shown = frmBekle::shared())
                shown->stopProgressTimer();
        });
        const ReportTab exported = reportTab(tab);
        const QString data = Db::databasePath();
        // The rows are read from a list of the export's own (a shared copy,
        // nothing copied): closing the main window takes this page away while
        // the export may still write a few rows before it hears the stop.
        const auto rows = [list = m_list, exported, data](OffThread::Job &job, QString *error)
            -> std::unique_ptr<SpreadsheetExport::RowSource> {
            if (exported == ReportTab::Number)
                return ReportOutputs::exportRows(list, exported, {});
            auto side = std::make_shared<Db::SideConnection>(data, QStringLiteral("report-names"), job.sideStop());
            if (!side->isOpen()) {
                *error = side->error();
                return nullptr;
            }
            return ReportOutputs::exportRows(list, exported, [side](const QStringList &numbers, QString *why) {
                return ContactNames::lookup(side->db(), numbers, why);
            });
        };
        ExportToExcelAndShow(rows, path, ReportOutputs::exportFields(exported), prompt, *m_ctx.shell, wait, &written);
    }
    // A file that was not written costs no report: it can be exported again.
    if (written)
        discardReport();
}

void frmSMSReport::GrafikGoster()
{
    if (const std::optional<ReportNotice> refusal = ReportOutputs::chartRefusal(m_list)) {
        showNotice(*refusal);
        return;
    }
    static const ChartPageState none;
    frmGrafik chart(m_ctx.pages ? m_ctx.pages->frmGrafik : none);
    chart.exec();
}
