#pragma once

#include "automation/countbars.h"
#include "automation/receivedmessages.h"

#include "ui_frminteractivegraf.h"

#include <QDialog>

struct AppContext;
class QChartView;
class QStandardItemModel;
class RecordSetModel;

// "İnteraktif SMS - Sorgula ve Grafik": the received messages, narrowed by a day
// range and a text prefix, their counts per text as a grid and a bar chart, and
// deleting and exporting them.
class frmInteractiveGraf : public QDialog
{
    Q_OBJECT
public:
    explicit frmInteractiveGraf(AppContext &ctx, QWidget *parent = nullptr);

    Ui::frmInteractiveGraf &form() { return m_ui; }
    const ReceivedMessages &messages() const { return m_messages; }
    QStandardItemModel *countsModel() const { return m_counts; }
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reopen();
    void GridAyar();
    void GrafikRef();
    void failure();

    AppContext &m_ctx;
    Ui::frmInteractiveGraf m_ui;
    ReceivedMessages m_messages;
    RecordSetModel *m_list = nullptr;
    QStandardItemModel *m_counts = nullptr;
    QChartView *m_chart = nullptr;
    QList<CountBars::Bar> m_bars;
};
