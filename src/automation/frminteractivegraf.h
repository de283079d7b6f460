#pragma once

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
    // The chart's categories are a 16-bit count: texts beyond it are listed in
    // the grid but not drawn.
    static constexpr int MaxChartRows = 32767;

    explicit frmInteractiveGraf(AppContext &ctx, QWidget *parent = nullptr);

    Ui::frmInteractiveGraf &form() { return m_ui; }
    const ReceivedMessages &messages() const { return m_messages; }
    QStandardItemModel *countsModel() const { return m_counts; }
    // Category labels and values the chart draws now.
    QStringList chartLabels() const;
    QList<int> chartValues() const;

    void onFiltrele();
    void onTumKayitlar();
    void onSeciliSil();
    void onTumunuSil();
    void onExcel();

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
};
