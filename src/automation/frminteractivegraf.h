#pragma once

#include "automation/countbars.h"
#include "automation/receivedmessages.h"
#include "automation/receivedmodels.h"
#include "ui/pagewrite.h"

#include "ui_frminteractivegraf.h"

#include <QDialog>

struct AppContext;
class QChartView;

// "İnteraktif SMS - Sorgula ve Grafik": the received messages, narrowed by a day
// range and a text prefix, their counts per text as a grid and a bar chart, and
// deleting and exporting them.
//
// The window shows at once: the list and the counts are read when its event
// loop first turns, off the GUI thread (the database groups the texts), the
// window painting meanwhile; filled() says when they are in.
class frmInteractiveGraf : public QDialog
{
    Q_OBJECT
public:
    explicit frmInteractiveGraf(AppContext &ctx, QWidget *parent = nullptr);

    Ui::frmInteractiveGraf &form() { return m_ui; }
    // The listed messages and the counts per text.
    const ReceivedListModel *listModel() const { return m_list; }
    const CountsModel *countsModel() const { return m_counts; }
    bool isFilled() const { return m_filled; }
    // Category labels and values the chart draws now, and the bars they come from.
    QStringList chartLabels() const;
    QList<int> chartValues() const;
    const QList<CountBars::Bar> &chartBars() const { return m_bars; }
    // The whole text of the bar at `pos` of the chart's viewport (over the bar
    // or its label), empty elsewhere: the chart's tool tip.
    QString toolTipAt(const QPoint &pos) const;

    void onFiltrele();
    void onTumKayitlar();
    void onSeciliSil();
    void onTumunuSil();
    void onExcel();

signals:
    // The list, counts and chart show what was read last.
    void filled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toToday();
    void reopen();
    // Reads what `criteria` lists off the GUI thread and shows it; false when
    // it could not be read (the list and counts are left empty).
    bool fill(const ReceivedMessages::Criteria &criteria);
    void GridAyar();
    void GrafikRef();
    void failure();
    QList<qint64> markedIds() const;
    PageWrite::Outcome write(const PageWrite::Write &change, const QString &failureText);

    AppContext &m_ctx;
    Ui::frmInteractiveGraf m_ui;
    ReceivedListModel *m_list = nullptr;
    CountsModel *m_counts = nullptr;
    // What the list shows: a filter narrows the messages read when every
    // message was last listed, never adds later ones.
    ReceivedMessages::Criteria m_shown;
    qint64 m_lastListed = 0;
    bool m_filled = false;
    QChartView *m_chart = nullptr;
    QList<CountBars::Bar> m_bars;
};
