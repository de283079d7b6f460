#pragma once

#include <QWidget>

#include <functional>

class HoverWatch;
class SubForm;
struct AppContext;

// One picture button of the navigation bar: 70 x 40 pixels, three looks
// (normal, hover, selected) and a caption.
//
// A keyboard reaches it too: it takes the focus by Tab (Space or Enter then
// click it), and the letter its caption marks with "&" (drawn underlined)
// clicks it with Alt from anywhere in its window.
class zib_mp_button : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Selected READ Selected WRITE setSelected)
    Q_PROPERTY(QString BtnText READ BtnText WRITE setBtnText)

public:
    enum class Look { Normal, Hover, Selected };

    explicit zib_mp_button(QWidget *parent = nullptr);

    bool Selected() const { return m_selected; }
    void setSelected(bool selected);
    QString BtnText() const;
    void setBtnText(const QString &text);
    Look look() const { return m_look; }

    void Resize_sub();
    void selected_sub();

signals:
    // A click; a double click raises it once more.
    void ButtonClick();
    // Its Alt key was pressed (after ButtonClick).
    void accessKeyPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void showLook(Look look);
    void hoverTick();
    void grabAccessKey();

    bool m_selected = false;
    bool m_inDoubleClick = false;
    Look m_look = Look::Normal;
    QString m_text;
    QColor m_captionColour;
    int m_shortcutId = 0;
    HoverWatch *m_hover = nullptr;
};

// The column of eight page buttons at the left of the main window. Creating it
// selects "Online Servisler" and shows the online-services page; a click closes
// the search window and the placeholder menu and shows the button's page. Tab
// goes through the buttons and then into the page; a button's Alt key shows its
// page and puts the focus in it.
//
// The lit button always belongs to the page the host shows: once the bar follows
// a page host, every switch (a click here, or a page moving on by itself through
// the navigator) lights the button of the page now shown, and none while the host
// is empty or shows a page that no button leads to.
class zib_left_btn_palet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StartIndex = 5;

    explicit zib_left_btn_palet(AppContext &ctx, QWidget *parent = nullptr);

    // The page each button leads to, by index.
    static QString pageName(int index);

    // The button whose page area `pageName` belongs to: its own page or a page
    // reached from it (the recipient pages and result screens of "SMS Gönder" and
    // "MMS İşlemleri"); -1 for any other name.
    static int buttonForPage(const QString &pageName);

    // Lights the button of whatever page `host` shows, now and after every switch.
    void followHost(SubForm *host);
    // Attaches the start page (the bar's creation steps 3 and 4); the main window
    // calls it once its page host exists.
    void attachStartPage();
    void SetSelectedBtn();
    int selectedIndex() const { return m_selected; }
    zib_mp_button *button(int index) const { return m_buttons.at(index); }
    // The advanced-search window is closed on every switch; its owner registers how.
    void setSearchWindowCloser(std::function<void()> closer) { m_closeSearch = std::move(closer); }

    void OnNavButtonClick(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(const QString &pageName);
    // After an Alt key: into the shown page, unless the page put the focus somewhere itself.
    void focusShownPage();

    AppContext &m_ctx;
    QList<zib_mp_button *> m_buttons;
    int m_selected = StartIndex; // -1: no button lit
    std::function<void()> m_closeSearch;
};
