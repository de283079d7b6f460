/*
 * MMSRaporCek asks the service for the packets between the two chosen days and fills the upper
 * list. MMSRaporDetay asks for the numbers of the selected packet and fills the lower list and the
 * three counters. Both read the outcome in the same order: a failed call first, then the status
 * codes, where only "00" brings rows. MMSDurumu names each status and counts it at the same time,
 * so the list and the counters are built in one pass.
 */
#include "mms/mmsreportpage.h"

#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "mms/mmsclient.h"
#include "mms/mmslinks.h"
#include "mms/mmsservice.h"
#include "ui/appcontext.h"
#include "ui/gridcolumns.h"
#include "ui/pagestates.h"

#include <QHeaderView>
#include <QTreeWidgetItem>

namespace {
const QString Title = QStringLiteral("Uyarı");
const QString UnknownError = QStringLiteral("Tanımlanamayan Hata Oluştu");
const QString DetailError = QStringLiteral("Rapor Detayı Görüntülenirken Bir Hata Oluştu");

// Clearing first drops the old rows; the widths come in twips and are divided by 15, so 1200 gives
// 80 pixels.
void setColumns(QTreeWidget *list, const QStringList &titles, const QList<int> &widthsTwips)
{
    list->clear();
    list->setColumnCount(titles.size());
    list->setHeaderLabels(titles);
    for (int i = 0; i < widthsTwips.size(); ++i)
        list->setColumnWidth(i, widthsTwips.at(i) / 15);
}
} // namespace

frmMMSREport::frmMMSREport(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmMMSREport"), QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    setObjectName(QStringLiteral("frmMMSREport"));
    m_ui.CoolBar1->setLinks(mmsPageLinks(), pageName(), ctx.navigator);
    connect(m_ui.TavXpButton9, &TavXpButton::Click, this, &frmMMSREport::MMSRaporCek);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmMMSREport::MMSRaporDetay);
}

void frmMMSREport::load()
{
    const QDateTime now = m_ctx.clock->now();
    m_ui.DTPicker3->setDateTime(now);
    m_ui.DTPicker4->setDateTime(now);
    ListeAyarla();
}

void frmMMSREport::ListeAyarla()
{
    setColumns(m_ui.lw4, {QStringLiteral("MsgID"), QStringLiteral("Tarih"), QStringLiteral("Açıklama")},
               {1200, 1900, 4600});
    setColumns(m_ui.lw1, {QStringLiteral("GsmNo"), QStringLiteral("Durum")}, {2200, 1500});
    // GridColumns then works the date column from a 126-pixel base (1900 / 15) with date-time
    // samples, and the description column is named for the spare width.
    GridColumns::setTextColumnWidth(m_ui.lw4, 1, 1900 / 15, GridColumns::dateTimeSamples());
    GridColumns::giveSpareWidth(m_ui.lw4, {2});
    GridColumns::setNumberColumnWidth(m_ui.lw1, 0, 2200 / 15);
    GridColumns::setTextColumnWidth(m_ui.lw1, 1, 1500 / 15,
                                    {QStringLiteral("Gönderilemedi"), QStringLiteral("Gönderildi")});
}

void frmMMSREport::info(const QString &text)
{
    m_ctx.prompt->message(text, Title, Prompt::Icon::Information);
}

void frmMMSREport::critical(const QString &text)
{
    m_ctx.prompt->message(text, Title, Prompt::Icon::Critical);
}

void frmMMSREport::MMSRaporCek()
{
    // Only the day counts; the service is given the range as chosen, even backwards.
    const MmsOutcome o = MmsService::client(m_ctx).getReport(m_ui.DTPicker3->date(), m_ui.DTPicker4->date());
    // Failed and Unreadable stop here; every other kind goes on to the status codes.
    switch (o.kind) {
    case MmsOutcome::Kind::Failed:
        critical(UnknownError);
        return;
    case MmsOutcome::Kind::Unreadable:
        info(QStringLiteral("Rapor Görüntülenemiyor. Lütfen Data Sonra Tekrar Deneyiniz"));
        return;
    default:
        break;
    }
    // openWebClientMmsPage replaces this page, which is why the return follows at once.
    if (o.isStatus(u"01") || o.isStatus(u"02")) {
        MmsService::openWebClientMmsPage(m_ctx);
        return;
    }
    if (!o.isStatus(u"00")) {
        info(QStringLiteral("Seçtiğiniz Tarih Aralığında Gönderilmiş MMS Bulunamadı"));
        return;
    }
    // The number list and the counters keep the packet shown before.
    m_ui.lw4->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(o.packets.size());
    for (const MmsOutcome::Packet &p : o.packets)
        rows.append(new QTreeWidgetItem(QStringList{p.id, p.date, p.subject}));
    // All rows go in with one call, in the service's order, and the first packet is made current.
    m_ui.lw4->insertTopLevelItems(0, rows);
    if (!rows.isEmpty())
        m_ui.lw4->setCurrentItem(rows.first());
}

void frmMMSREport::MMSRaporDetay()
{
    if (m_ui.lw4->topLevelItemCount() == 0) {
        info(QStringLiteral("Lütfen Önce Rapor Sorgulayınız"));
        return;
    }
    const QList<QTreeWidgetItem *> selected = m_ui.lw4->selectedItems();
    // Only the first selected row counts, and a row whose MsgID is empty is treated as no
    // selection.
    const QString id = selected.isEmpty() ? QString() : selected.first()->text(0);
    if (id.isEmpty()) {
        info(QStringLiteral("Lütfen Detayını Almak İstediğiniz Rapor Kayıdını Seçiniz"));
        return;
    }
    // Before the call: a failed call leaves an empty list and zero counters.
    m_ui.Text11->setText(id);
    // These zeroed Counters are the ones MMSDurumu fills below and that are shown again at the
    // end.
    Counters counters;
    showCounters(counters);
    m_ui.lw1->clear();

    const MmsOutcome o = MmsService::client(m_ctx).getReportDetails(id);
    if (o.kind == MmsOutcome::Kind::Failed) {
        critical(UnknownError);
        return;
    }
    // "12" is answered with its own message before the general refusal of anything but "00".
    if (o.isStatus(u"12")) {
        info(QStringLiteral("Rapor Detayı Görüntülenemiyor. İleri Tarihli Mesajların Raporlarını, Mesaj Gönderimi "
                            "Yapıldıktan Sonra Görüntüleyebilirsiniz"));
        return;
    }
    if (!o.isStatus(u"00")) { // "01" and "02" included: no web page from here
        info(DetailError);
        return;
    }
    QList<QTreeWidgetItem *> rows;
    rows.reserve(o.numbers.size());
    for (const MmsOutcome::NumberStatus &n : o.numbers)
        rows.append(new QTreeWidgetItem(QStringList{n.gsmNo, MMSDurumu(n.status, counters)}));
    m_ui.lw1->insertTopLevelItems(0, rows);
    showCounters(counters);
}

QString frmMMSREport::MMSDurumu(const QString &code, Counters &counters)
{
    // Every code but "1" counts as sent; there is no pending state.
    ++counters.listed;
    // Exact match: " 1" or "01" counts as sent.
    if (code == u"1") {
        ++counters.notSent;
        return QStringLiteral("Gönderilemedi");
    }
    ++counters.sent;
    return QStringLiteral("Gönderildi");
}

void frmMMSREport::showCounters(const Counters &counters)
{
    m_ui.Text1->setText(QString::number(counters.listed));
    m_ui.Text3->setText(QString::number(counters.sent));
    m_ui.Text5->setText(QString::number(counters.notSent));
}
