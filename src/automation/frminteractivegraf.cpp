#include "automation/frminteractivegraf.h"

#include "automation/countbars.h"
#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/text/sharedprocs.h"
#include "ui/appcontext.h"
#include "ui/exportwait.h"
#include "ui/gridcolumns.h"
#include "ui/offthread.h"
#include "ui/plaintext.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
const QString Unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
} // namespace

frmInteractiveGraf::frmInteractiveGraf(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx)
{
    m_ui.setupUi(this);
    setFixedSize(size());
    m_list = new ReceivedListModel(this);
    m_ui.DataGrid1->setModel(m_list);
    m_counts = new CountsModel(this);
    m_ui.DataGrid2->setModel(m_counts);

    m_chart = new QChartView(new QChart, m_ui.ChartHost);
    m_chart->setObjectName(QStringLiteral("MSChart1"));
    m_chart->chart()->legend()->hide();
    // The room around the plot goes to the upright category texts.
    m_chart->chart()->setMargins(QMargins(4, 4, 4, 10)); // Qt lays the upright texts a few pixels short
    m_chart->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(m_ui.ChartHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chart);

    // A bar or its label under the pointer tells its whole text.
    m_chart->viewport()->installEventFilter(this);

    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmInteractiveGraf::onFiltrele);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmInteractiveGraf::onTumKayitlar);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmInteractiveGraf::onExcel);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmInteractiveGraf::onTumunuSil);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this, &frmInteractiveGraf::onSeciliSil);
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &QDialog::accept);

    // Reading a million messages takes seconds: the window shows first and
    // paints while they are read.
    toToday();
    QTimer::singleShot(0, this, [this] {
        if (!m_filled)
            onTumKayitlar();
    });
}

void frmInteractiveGraf::failure()
{
    m_ctx.prompt->message(Unexpected, Uyari, Prompt::Icon::Critical);
}

// Pickers to today, then every message listed again with counts and chart, as "Tüm Kayıtlar" does.
void frmInteractiveGraf::toToday()
{
    const QDate today = m_ctx.clock->now().date();
    m_ui.DTPicker1->setDate(today);
    m_ui.DTPicker2->setDate(today);
}

void frmInteractiveGraf::reopen()
{
    toToday();
    onTumKayitlar();
}

bool frmInteractiveGraf::fill(const ReceivedMessages::Criteria &criteria)
{
    const QString path = Db::databasePath();
    std::optional<ReceivedMessages::Listing> listing;
    RunOffThread([&] {
        // Read-only and its own: nothing here can change the file.
        const Db::SideConnection side(path, QStringLiteral("query-window"), std::make_shared<Db::SideStop>());
        if (side.isOpen())
            listing = ReceivedMessages::read(side.db(), criteria);
    });
    const bool read = listing.has_value();
    if (!read)
        listing.emplace(); // a failed read leaves nothing of an earlier one on show
    m_shown = criteria;
    if (!criteria.narrowed && criteria.upTo < 0) {
        m_lastListed = listing->lastId;
        m_shown.upTo = m_lastListed; // the export writes what was listed, not what came since
    }
    m_list->setIds(std::move(listing->ids));
    m_counts->setCounts(std::move(listing->counts));
    return read;
}

void frmInteractiveGraf::GridAyar()
{
    m_ui.DataGrid1->setColumnHidden(0, true);
    GridColumns::setTextColumnWidth(m_ui.DataGrid1, 1, 1800 / 15, GridColumns::dateTimeSamples());
    // Senders come with the country code.
    GridColumns::setNumberColumnWidth(m_ui.DataGrid1, 2, 1300 / 15, GridColumns::ReportedGsmNoDigits);
    m_ui.DataGrid1->setColumnWidth(3, 3400 / 15);
    m_ui.DataGrid2->setColumnWidth(0, 800 / 15);
    m_ui.DataGrid2->setColumnWidth(1, 2150 / 15);
    // The texts take what the sized columns leave.
    GridColumns::giveSpareWidth(m_ui.DataGrid1, {ReceivedMessages::Msg});
    GridColumns::giveSpareWidth(m_ui.DataGrid2, {1});
}

void frmInteractiveGraf::GrafikRef()
{
    const QList<ReceivedMessages::Count> &counts = m_counts->counts();
    QChart *chart = m_chart->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    m_bars.clear();
    if (counts.isEmpty())
        return;
    // As many bars as the plot's width holds (the value axis takes the room of
    // its widest number); a third of the chart's height for the upright labels.
    const QFontMetrics fm(font());
    int top = 0;
    for (const ReceivedMessages::Count &c : counts)
        top = qMax(top, c.adet);
    const int valueAxis = fm.horizontalAdvance(QString::number(top)) + 3 * fm.height();
    m_bars = CountBars::bars(counts, CountBars::maxBars(m_ui.ChartHost->width() - valueAxis, fm), fm,
                             m_ui.ChartHost->height() / 3);
    auto *set = new QBarSet(QStringLiteral("Adet"));
    QStringList labels;
    top = 0;
    for (const CountBars::Bar &bar : m_bars) {
        *set << bar.value;
        // The chart draws its axis texts as markup: an inbound text is shown as typed.
        labels << bar.label.toHtmlEscaped();
        top = qMax(top, bar.value);
    }
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto *categories = new QBarCategoryAxis;
    categories->append(labels);
    // Upright, each label gets the height below the bars, which its eliding
    // bounds; Qt's own truncation would cut them at another length.
    categories->setLabelsAngle(-90);
    categories->setTruncateLabels(false);
    chart->addAxis(categories, Qt::AlignBottom);
    categories->setLabelsFont(font());
    series->attachAxis(categories);
    auto *values = new QValueAxis;
    const int step = CountBars::valueStep(top);
    const int steps = (top + step - 1) / step;
    values->setRange(0, step * steps);
    values->setLabelFormat(QStringLiteral("%d"));
    values->setTickCount(steps + 1);
    chart->addAxis(values, Qt::AlignLeft);
    values->setLabelsFont(font());
    series->attachAxis(values);
}

QString frmInteractiveGraf::toolTipAt(const QPoint &pos) const
{
    QChart *chart = m_chart->chart();
    if (m_bars.isEmpty())
        return {};
    const QPointF at = chart->mapFromScene(m_chart->mapToScene(pos));
    const QRectF plot = chart->plotArea();
    if (at.x() < plot.left() || at.x() > plot.right())
        return {};
    const int index = int((at.x() - plot.left()) / plot.width() * m_bars.size());
    return index >= 0 && index < m_bars.size() ? m_bars.at(index).whole : QString();
}

bool frmInteractiveGraf::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chart->viewport() && event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(event)->pos();
        const QString text = toolTipAt(pos);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(m_chart->viewport()->mapToGlobal(pos), PlainText::toolTip(text), m_chart->viewport());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QStringList frmInteractiveGraf::chartLabels() const
{
    for (QAbstractAxis *axis : m_chart->chart()->axes(Qt::Horizontal)) {
        if (auto *c = qobject_cast<QBarCategoryAxis *>(axis))
            return c->categories();
    }
    return {};
}

QList<int> frmInteractiveGraf::chartValues() const
{
    QList<int> out;
    for (QAbstractSeries *s : m_chart->chart()->series()) {
        if (auto *bars = qobject_cast<QBarSeries *>(s)) {
            for (QBarSet *set : bars->barSets()) {
                for (int i = 0; i < set->count(); ++i)
                    out << int(set->at(i));
            }
        }
    }
    return out;
}

void frmInteractiveGraf::onFiltrele()
{
    ReceivedMessages::Criteria criteria;
    criteria.narrowed = true;
    criteria.first = m_ui.DTPicker1->date();
    criteria.last = m_ui.DTPicker2->date();
    criteria.prefix = m_ui.Text1->text();
    criteria.upTo = m_lastListed;
    const bool read = fill(criteria);
    GrafikRef();
    m_filled = true;
    if (!read)
        failure();
    emit filled();
}

void frmInteractiveGraf::onTumKayitlar()
{
    const bool read = fill({});
    GridAyar();
    GrafikRef();
    m_filled = true;
    if (!read)
        failure();
    emit filled();
}

// The marked rows' ids in list order, read from the selection's ranges: a
// list of a million rows marked whole is one range, not a million indexes.
QList<qint64> frmInteractiveGraf::markedIds() const
{
    QList<QPair<int, int>> spans;
    for (const QItemSelectionRange &range : m_ui.DataGrid1->selectionModel()->selection())
        spans.append({range.top(), range.bottom()});
    std::sort(spans.begin(), spans.end());
    QList<qint64> ids;
    const QList<qint64> &listed = m_list->ids();
    int next = 0; // the first row not taken yet: overlapping ranges give each row once
    for (const auto &[top, bottom] : std::as_const(spans)) {
        const int from = qMax(top, next);
        if (bottom < from)
            continue;
        ids.append(listed.mid(from, bottom - from + 1));
        next = bottom + 1;
    }
    return ids;
}

// Deletes on a connection of its own off the GUI thread (the window paints,
// input held): a million marked messages, or Pellora storing a poll meanwhile,
// do not freeze it. A busy data.mdb has been said when it returns Busy; a
// failure is said here with `failureText`.
PageWrite::Outcome frmInteractiveGraf::write(const PageWrite::Write &change, const QString &failureText)
{
    const PageWrite::Result result = PageWrite::run(*m_ctx.prompt, change, Uyari);
    if (result.outcome == PageWrite::Outcome::Failed)
        m_ctx.prompt->message(failureText, Uyari, Prompt::Icon::Critical);
    return result.outcome;
}

void frmInteractiveGraf::onSeciliSil()
{
    if (m_list->rowCount() == 0)
        return;
    const QList<qint64> ids = markedIds();
    if (ids.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Silmek istediğiniz kayıt ya da kayıtları seçiniz"), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    const QString ask = ids.size() == 1 ? QStringLiteral("Kaydı Silmek İstediğinizden Eminmisiniz?")
                                        : QStringLiteral("Kayıtları Silmek İstediğinizden Eminmisiniz?");
    if (m_ctx.prompt->message(ask, Uyari, Prompt::Icon::Question, Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
        return;
    if (write([&ids](const QSqlDatabase &db, QString *error) { return ReceivedMessages::remove(db, ids, error); },
              QStringLiteral("Seçili Kayıtlar Silinemedi. Hiçbir Kayıt Silinmedi"))
        != PageWrite::Outcome::Written)
        return;
    reopen();
}

void frmInteractiveGraf::onTumunuSil()
{
    if (m_ctx.prompt->message(QStringLiteral("Kayıtların Tümünü Silmek İstediğinizden Emin misiniz?"),
                              QStringLiteral("İnteraktif SMS - Gelen Mesajlar"), Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
            == Prompt::Answer::Yes
        && write([](const QSqlDatabase &db, QString *error) { return ReceivedMessages::removeAll(db, error); },
                 Unexpected)
               == PageWrite::Outcome::Busy)
        return; // said; the list and its filter stay for another try
    reopen();
}

void frmInteractiveGraf::onExcel()
{
    if (m_list->rowCount() == 0)
        return;
    if (m_ctx.prompt->message(QStringLiteral("Kayıtları Excel'e Aktarmak İstiyor musunuz?"),
                              QStringLiteral("İnteraktif SMS - Veri Aktarma"), Prompt::Icon::Question,
                              Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString path = GetExcelFileToSave(*m_ctx.prompt);
    if (path.isEmpty())
        return;
    // The rows the list shows, in list order, msgdate as a date, read as they
    // are written on a thread of their own under the wait box ("Vazgeç" stops it).
    ExportWait wait(*m_ctx.state, this, true);
    ExportToExcelAndShow(ReceivedMessages::exportRows(Db::databasePath(), m_shown), path,
                         ReceivedMessages::exportHeadings(), *m_ctx.prompt, *m_ctx.shell, wait.waitBox());
}
