#pragma once

#include <QDialog>

#include <memory>

struct ChartPageState;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;

namespace Ui {
class frmGrafik;
}

// The status chart "Grafik Göster": one bar series of four points, delivered,
// timed out, pending and rejected, valued from the counts of the report fetched
// last. The counts live outside the window (PageStates::frmGrafik) and are read
// again whenever the window becomes active.
class frmGrafik : public QDialog
{
    Q_OBJECT
public:
    explicit frmGrafik(const ChartPageState &counts, QWidget *parent = nullptr);
    ~frmGrafik() override;

    // The chart's one bar set and its categories, as shown.
    const QBarSet *barSet() const { return m_set; }
    QStringList categories() const;
    const QValueAxis *valueAxis() const { return m_values; }
    // Reads a1-a4 into the four points.
    void refresh();

protected:
    bool event(QEvent *event) override;

private:
    std::unique_ptr<Ui::frmGrafik> m_ui;
    const ChartPageState &m_counts;
    QBarSet *m_set = nullptr;
    QBarCategoryAxis *m_categories = nullptr;
    QValueAxis *m_values = nullptr;
};
