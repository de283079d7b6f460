#pragma once

#include "ui/page.h"
#include "controls/subclass.h"

#include <QFrame>
#include <QMargins>
#include <QPixmap>
#include <QPointer>

#include <optional>

// The page host: shows one working page inside another window. AttachForm takes
// a page in (running its load handler, turning it into a frameless child pinned
// at the top-left corner of the host's client area at its own size); DetachForm
// closes and deletes it. While a page is attached it cannot close itself, and
// wherever it is moved it goes back to that corner.
//
// Child windows have no title bar or sizing frame of their own here, so the host
// draws them: around its own client area when Moveable (a title bar showing
// Caption, by which the host can be dragged within its parent) or Sizeable (a
// frame by which it can be resized), and around a page attached with its style
// unchanged (AttachForm(frm, 0)), which keeps its title bar and frame.
class SubForm : public QFrame, private ISubclass
{
    Q_OBJECT
    Q_PROPERTY(int ScrollBarStyle READ ScrollBarStyle WRITE setScrollBarStyle)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(bool Moveable READ Moveable WRITE setMoveable)
    Q_PROPERTY(bool Sizeable READ Sizeable WRITE setSizeable)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool isEmpty READ isEmpty)

public:
    explicit SubForm(QWidget *parent = nullptr);
    ~SubForm() override;

    // Takes `frm` in (the host owns it from now on). Style 1 (the default) and 2
    // make it a frameless child; 2 also lets GetAttachedWindowStyle change its
    // flags. Attaching the shown page again unloads it and loads it anew. An error
    // of the subclassing service is returned; the steps before it stay done and the
    // host stays empty.
    // Style 0 (or any value but 1 and 2) leaves the page's style as it is: a page
    // that is a window with a frame keeps its title bar and frame.
    std::optional<MSubclass::SubclassError> AttachForm(Page *frm, int AttachedWindowNewStyle = 1);
    // Closes, unloads and deletes the attached page; nothing when the host is empty.
    void DetachForm();

    bool isEmpty() const { return !m_attached; }
    Page *attachedPage() const { return m_subForm; }

    // What a title bar and a sizing frame drawn around a client area take of its
    // window on each side (none for neither).
    static QMargins decorationMargins(const QWidget *window, bool titleBar, bool frame);

    int ScrollBarStyle() const { return m_scrollBarStyle; }
    void setScrollBarStyle(int style) { m_scrollBarStyle = style; }
    QColor BackColor() const;
    void setBackColor(const QColor &colour);
    QPixmap Picture() const { return m_picture; }
    void setPicture(const QPixmap &picture);
    bool Moveable() const { return m_moveable; }
    void setMoveable(bool v);
    bool Sizeable() const { return m_sizeable; }
    void setSizeable(bool v);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);

signals:
    // Page name and its width and height in twips.
    void AfterAttach(const QString &FormName, int FormWidth, int FormHeight);
    void GetAttachedWindowStyle(Qt::WindowFlags *NewStyle);
    void PropertyChange(const QString &PropertyName, bool newValue);
    // The shown page changed: its name once a page is taken in, the empty text
    // once the host is empty. Raised before the new page's activation, which may
    // itself switch on (then it is raised again for the page after it).
    void shownPageChanged(const QString &pageName);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    MSubclass::Response MsgResponse() const override { return MSubclass::ResponseConsume; }
    void setMsgResponse(MSubclass::Response) override {}
    bool WindowProc(QObject *window, QEvent *event) override;

    void ReadChildSize();
    void PlaceChild();
    // The host's own decorations (Moveable, Sizeable), and those the page keeps.
    QMargins hostMargins() const { return decorationMargins(this, m_moveable, m_sizeable); }
    QMargins pageMargins() const { return decorationMargins(this, m_pageDecorated, m_pageDecorated); }
    // Where the page's outer rectangle (its decorations included) lies in the host.
    QRect pageOuterRect() const;
    void decorationsChanged();
    // DetachForm's steps; `keepPage` leaves the page object alive for a reload.
    void unloadPage(bool keepPage);

    QPointer<Page> m_subForm;
    bool m_attached = false;
    QSize m_pageSize;
    int m_scrollBarStyle = 0;
    QPixmap m_picture;
    bool m_moveable = false;
    bool m_sizeable = false;
    QString m_caption;
    bool m_pageDecorated = false;
    // A drag of the host by its title bar (no edges) or its frame (the edges).
    bool m_dragging = false;
    Qt::Edges m_dragEdges;
    QPointF m_dragStart;
    QRect m_dragGeometry;
};
