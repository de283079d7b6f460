/*
 * Shows the four status counts as a fixed-size modal bar chart. The constructor builds one bar set
 * of four zero points, a category axis and an integer value axis inside the designed chart area.
 * refresh copies a1 to a4 from the counts into the points. The counts are held by reference, so
 * they must outlive the dialog. Each Show or window activation reads them again, so counts changed
 * by a later report appear when the window comes back to the front.
 */
#include "reports/frmgrafik.h"

#include "ui_frmgrafik.h"

#include "controls/tavxpbutton.h"
#include "ui/pagestates.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QValueAxis>
#include <QVBoxLayout>

frmGrafik::frmGrafik(const ChartPageState &counts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ui(new Ui::frmGrafik),
      m_counts(counts)
{
    m_ui->setupUi(this);
    // Keeps the size the designer gave, so the window cannot be resized.
    setFixedSize(size());
    setModal(true);

    QPalette band = m_ui->Picture1->palette();
    band.setColor(QPalette::Window, QColor(0, 0, 192));
    band.setColor(QPalette::WindowText, Qt::white);
    m_ui->Picture1->setPalette(band);

    // The four points, all 0 until the window is active.
    m_set = new QBarSet(QStringLiteral("Durum"));
    *m_set << 0 << 0 << 0 << 0;
    auto *series = new QBarSeries;
    series->append(m_set);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    m_categories = new QBarCategoryAxis;
    m_categories->append({QStringLiteral("İletildi"), QStringLiteral("İletilmedi"), QStringLiteral("Beklemede"),
                          QStringLiteral("Reddedildi")});
    m_categories->setTruncateLabels(false); // the four words fit; Qt cuts them early
    chart->addAxis(m_categories, Qt::AlignBottom);
    series->attachAxis(m_categories);
    m_values = new QValueAxis;
    m_values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(m_values, Qt::AlignLeft);
    series->attachAxis(m_values);
    auto *view = new QChartView(chart, m_ui->MSChart1);
    view->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(m_ui->MSChart1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, &QDialog::accept);
    // Centres the dialog on the primary screen's available area; with no screen, the dialog stays
    // where Qt placed it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmGrafik::~frmGrafik() = default;

QStringList frmGrafik::categories() const
{
    return m_categories->categories();
}

void frmGrafik::refresh()
{
    const qint32 values[4] = {m_counts.a1, m_counts.a2, m_counts.a3, m_counts.a4};
    for (int i = 0; i < 4; ++i)
        m_set->replace(i, values[i]);
    // The trailing 1 keeps the top at least 1, so all-zero counts still give a 0..1 axis rather
    // than an empty range.
    const qint32 top = std::max({values[0], values[1], values[2], values[3], 1});
    // Counts are whole: a small top gets one tick per count (a nice range of
    // 0..1 would tick at 0.2 and label every step "0").
    if (top <= 4) {
        // One tick per whole count, for example a top of 3 gives four ticks, at 0, 1, 2 and 3.
        m_values->setTickCount(top + 1);
        m_values->setRange(0, top);
    } else {
        m_values->setTickCount(5);
        m_values->setRange(0, top);
        // Above 4, the range may be widened to a round top so the five ticks fall on round values.
        m_values->applyNiceNumbers();
    }
}

bool frmGrafik::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        refresh();
    return QDialog::event(event);
}
