#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class HoverWatch;
struct AppContext;

// A caption button's normal picture: what assistive tools see as the button,
// named by its tool tip text. It is a Tab stop of the main window, with its focus
// drawn, and Space or Enter presses it: the mouse is not the only way to the
// about box, the help and the two window buttons.
class CaptionButtonPicture : public QLabel
{
    Q_OBJECT
public:
    explicit CaptionButtonPicture(QWidget *parent = nullptr);

signals:
    void pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The caption buttons of the borderless main window: about, help, minimise and
// close, 60 x 15 pixels. A button's highlighted picture appears when the pointer
// moves over its normal picture, takes the click, and stays until the pointer
// leaves the strip or reaches another button.
class ust_main_menu : public QWidget
{
    Q_OBJECT
public:
    enum Button { About = 0, Help = 1, Minimise = 2, Close = 3 };

    explicit ust_main_menu(AppContext &ctx, QWidget *parent = nullptr);
    ~ust_main_menu() override;

    // The about box; the main window provides it.
    void setAboutBox(std::function<void()> show) { m_showAbout = std::move(show); }
    // Which button is highlighted, or -1.
    int highlighted() const { return m_highlighted; }
    bool timerRunning() const;
    QLabel *normalPicture(int button) const { return m_normal.at(button); }
    QLabel *highlightedPicture(int button) const { return m_high.at(button); }

    // What a click on a highlighted picture does.
    void activate(int button);
    // The help file beside the program, else an offer to download the help archive.
    void showHelp();

protected:
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int pictureAt(const QList<QLabel *> &pictures, const QPoint &pos) const;
    void highlight(int button);
    void clearHighlight();

    AppContext &m_ctx;
    QList<QLabel *> m_normal; // Image4, Image3, Image2, Image1
    QList<QLabel *> m_high;   // Image8, Image7, Image6, Image5
    HoverWatch *m_timer = nullptr;
    int m_highlighted = -1;
    std::function<void()> m_showAbout;
};
