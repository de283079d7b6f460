#pragma once

#include <QTabBar>
#include <QTabWidget>

// A tab bar whose tabs share its width equally and wrap their titles onto more
// lines where one line does not hold them, the way the report page's tab strip
// always looked: long titles stay whole instead of ending in "…".
class WrapTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit WrapTabBar(QWidget *parent = nullptr);

    // The rectangle a tab's title is drawn in.
    QRect titleRect(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tabWidth() const;
    int titleHeight(int width) const;
};

// A QTabWidget with a WrapTabBar, for use in forms.
class WrapTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit WrapTabWidget(QWidget *parent = nullptr);
    WrapTabBar *wrapTabBar() const;
};
