/*
 * Hosts one Page inside this frame and can also act as a small window with a title bar and sizing
 * frame of its own. AttachForm loads the page, makes it a child, routes its Move, Resize and Close
 * events through MSubclass to WindowProc, then shows and activates it; unloadPage undoes this.
 * m_pageSize holds the page's size grown by pageMargins, pageOuterRect places that at the
 * hostMargins corner, and PlaceChild sets the page inside it, so ReadChildSize must run before
 * PlaceChild. Left-button presses on the frame or title bar drag or size the host through the
 * mouse handlers.
 */
#include "shell/subform.h"

#include "ui/page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {
// The page events the host takes over while a page is attached.
constexpr int pageEvents[] = {QEvent::Move, QEvent::Resize, QEvent::Close};

QStyleOptionTitleBar titleBarOption(const QWidget *window)
{
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.palette = QApplication::palette(); // not the host's own background colour
    option.titleBarFlags = Qt::Window | Qt::WindowTitleHint;
    option.titleBarState = Qt::WindowActive;
    option.state |= QStyle::State_Active;
    option.subControls = QStyle::SC_TitleBarLabel;
    return option;
}

int decorationFrameWidth(const QWidget *window)
{
    // At least 4 pixels, whatever the style reports.
    return std::max(4, window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window));
}

// A title bar showing `title` and a sizing frame around the client area of `outer`.
void paintDecorations(QPainter &painter, const QWidget *window, const QRect &outer, const QString &title,
                      bool titleBar, bool frame)
{
    // Example: frame 4 and title 18 give margins (4, 22, 4, 4), so the title bar is drawn at
    // outer's left+4, top+4, width-8 wide and 18 high.
    const QMargins m = SubForm::decorationMargins(window, titleBar, frame);
    if (frame) {
        QStyleOptionFrame option;
        option.initFrom(window);
        option.palette = QApplication::palette();
        option.rect = outer;
        option.lineWidth = m.left();
        option.state |= QStyle::State_Active;
        window->style()->drawPrimitive(QStyle::PE_FrameWindow, &option, &painter, window);
    }
    if (titleBar) {
        QStyleOptionTitleBar option = titleBarOption(window);
        option.rect = QRect(outer.left() + m.left(), outer.top() + m.bottom(), outer.width() - m.left() - m.right(),
                            m.top() - m.bottom());
        option.text = title;
        window->style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, window);
    }
}
} // namespace

QMargins SubForm::decorationMargins(const QWidget *window, bool titleBar, bool frame)
{
    const int f = frame ? decorationFrameWidth(window) : 0;
    int t = 0;
    if (titleBar) {
        const QStyleOptionTitleBar option = titleBarOption(window);
        // At least 18 pixels; the top margin is frame plus title, the bottom the frame alone, so
        // the title band is the gap between them.
        t = std::max(18, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window));
    }
    return QMargins(f, f + t, f, f);
}

SubForm::SubForm(QWidget *parent) : QFrame(parent)
{
    // The host is no stop of its own for Tab: the page's controls are.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackColor(palette().color(QPalette::ToolTipBase));
}

SubForm::~SubForm()
{
    DetachForm();
}

QColor SubForm::BackColor() const
{
    return palette().color(QPalette::Window);
}

void SubForm::setBackColor(const QColor &colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void SubForm::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void SubForm::setMoveable(bool v)
{
    if (v)
        setCaption(m_caption); // the title bar shows it anew
    if (v != m_moveable)
        emit PropertyChange(QStringLiteral("Moveable"), v);
    m_moveable = v;
    decorationsChanged();
}

void SubForm::setSizeable(bool v)
{
    if (v != m_sizeable)
        emit PropertyChange(QStringLiteral("Sizeable"), v);
    m_sizeable = v;
    decorationsChanged();
}

void SubForm::decorationsChanged()
{
    update();
    if (m_attached) {
        ReadChildSize();
        PlaceChild();
    }
}

void SubForm::setCaption(const QString &caption)
{
    m_caption = caption;
    setWindowTitle(caption);
    if (m_moveable)
        update();
}

std::optional<MSubclass::SubclassError> SubForm::AttachForm(Page *frm, int AttachedWindowNewStyle)
{
    // The shown page attached again is unloaded and loaded anew; it must not be
    // deleted on the way, or the host would end up holding nothing.
    unloadPage(frm != nullptr && frm == m_subForm);
    if (!frm)
        return std::nullopt;
    m_subForm = frm;

    // The page's load handler runs before it is taken in.
    frm->load();
    // Left as it is, a page that is a framed window keeps its title bar and frame.
    m_pageDecorated = AttachedWindowNewStyle != 1 && AttachedWindowNewStyle != 2 && frm->isWindow()
                      && !frm->windowFlags().testFlag(Qt::FramelessWindowHint);
    Qt::WindowFlags flags = Qt::Widget;
    // Only style 2 lets a GetAttachedWindowStyle listener choose the flags; every other style
    // makes the page a plain child widget.
    if (AttachedWindowNewStyle == 2)
        emit GetAttachedWindowStyle(&flags);
    frm->setParent(this, flags);

    for (int message : pageEvents) {
        // The first subscription that fails ends the attach, and its error is returned to the
        // caller.
        if (auto error = MSubclass::AttachMessage(this, frm, message))
            return error;
    }
    frm->show();
    m_attached = true;
    ReadChildSize();
    PlaceChild();
    // Sizes are the margin-grown page size times 15: a 400 x 300 page with no margins reports 6000
    // and 4500.
    emit AfterAttach(frm->pageName(), m_pageSize.width() * 15, m_pageSize.height() * 15);
    // A handler of AfterAttach may already have attached another page, so the signal and the
    // activation go only to a page that is still the shown one.
    if (m_subForm == frm)
        emit shownPageChanged(frm->pageName());
    // Last: the activation may itself switch to another page.
    if (m_subForm == frm)
        frm->activate();
    return std::nullopt;
}

void SubForm::DetachForm()
{
    unloadPage(false);
}

void SubForm::unloadPage(bool keepPage)
{
    // Nothing attached: a second call, or a call from the destructor after DetachForm, does
    // nothing.
    if (!m_attached)
        return;
    Page *page = m_subForm;
    // Unsubscribed first, so that the close below reaches the page and is not refused by
    // WindowProc.
    for (int message : pageEvents)
        MSubclass::DetachMessage(this, page, message);
    m_pageSize = QSize();
    // Cleared before the page's own close and unload handlers run, so anything they call sees an
    // empty host.
    m_attached = false;
    m_subForm = nullptr;
    if (m_pageDecorated) {
        m_pageDecorated = false;
        update();
    }
    emit shownPageChanged(QString());
    if (page) {
        page->close();
        page->unload();
        page->hide();
        // A page attached again is kept for the new attach; every other page is deleted once
        // control returns to the event loop.
        if (!keepPage)
            page->deleteLater();
    }
}

bool SubForm::WindowProc(QObject *window, QEvent *event)
{
    // Events of a page that is no longer the shown one pass untouched.
    if (window != m_subForm)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        PlaceChild();
        return true;
    case QEvent::Resize:
        ReadChildSize();
        PlaceChild();
        return true;
    case QEvent::Close:
        // A page cannot leave by itself: only DetachForm closes it. The answer
        // is the close event's verdict, so "not accepted" refuses the close.
        event->ignore();
        return false;
    default:
        return false;
    }
}

void SubForm::ReadChildSize()
{
    // The stored size includes pageMargins, so pageOuterRect spans the decorations as well as the
    // page.
    if (m_subForm)
        m_pageSize = m_subForm->size().grownBy(pageMargins());
}

QRect SubForm::pageOuterRect() const
{
    const QMargins host = hostMargins();
    return QRect(QPoint(host.left(), host.top()), m_pageSize);
}

void SubForm::PlaceChild()
{
    if (!m_attached || !m_subForm)
        return;
    const QRect inner = pageOuterRect().marginsRemoved(pageMargins());
    // Setting the same geometry is skipped; each real change raises Move or Resize, which
    // WindowProc answers by calling back into this method.
    if (m_subForm->geometry() != inner)
        m_subForm->setGeometry(inner);
    m_subForm->update();
    if (m_pageDecorated)
        update(pageOuterRect());
}

void SubForm::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_attached) {
        ReadChildSize();
        PlaceChild();
    }
}

void SubForm::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // The host itself takes no Tab stop, so focus given to it is handed on to the page.
    if (m_attached && m_subForm)
        m_subForm->setFocus();
}

void SubForm::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(contentsRect().topLeft(), m_picture);
    // The host's own decorations cover its whole rectangle; a decorated page's are drawn around
    // its outer rectangle on top.
    if (m_moveable || m_sizeable)
        paintDecorations(p, this, rect(), m_caption, m_moveable, m_sizeable);
    if (m_attached && m_pageDecorated && m_subForm)
        paintDecorations(p, this, pageOuterRect(), m_subForm->windowTitle(), true, true);
}

void SubForm::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (m_sizeable) {
        const int f = decorationFrameWidth(this);
        // Each edge is a band f pixels wide, and a corner yields two edges: with f = 4 and width
        // 200, x below 4 is left and x from 196 on is right.
        if (at.x() < f)
            edges |= Qt::LeftEdge;
        if (at.x() >= width() - f)
            edges |= Qt::RightEdge;
        if (at.y() < f)
            edges |= Qt::TopEdge;
        if (at.y() >= height() - f)
            edges |= Qt::BottomEdge;
    }
    const QMargins m = hostMargins();
    const bool onTitleBar = m_moveable && at.y() >= m.bottom() && at.y() < m.top();
    // A press that is not the left button, or lands on neither the frame nor the title bar, keeps
    // the frame's normal handling.
    if (event->button() != Qt::LeftButton || (!edges && !onTitleBar)) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragEdges = edges;
    m_dragStart = event->globalPosition();
    m_dragGeometry = geometry();
    event->accept();
}

void SubForm::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    // Measured from the press and applied to the geometry saved then, so each move recomputes from
    // the start instead of adding up steps.
    const QPoint delta = (event->globalPosition() - m_dragStart).toPoint();
    QRect g = m_dragGeometry;
    if (!m_dragEdges) {
        g.translate(delta);
    } else {
        // Never smaller than the decorations and one pixel of client area.
        const QMargins m = hostMargins();
        const int minWidth = m.left() + m.right() + 1;
        const int minHeight = m.top() + m.bottom() + 1;
        if (m_dragEdges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + delta.x(), g.right() - minWidth + 1));
        if (m_dragEdges & Qt::RightEdge)
            g.setRight(std::max(g.right() + delta.x(), g.left() + minWidth - 1));
        if (m_dragEdges & Qt::TopEdge)
            g.setTop(std::min(g.top() + delta.y(), g.bottom() - minHeight + 1));
        if (m_dragEdges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minHeight - 1));
    }
    setGeometry(g);
    event->accept();
}

void SubForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // Ending the drag returns later moves and releases to the frame's normal handling.
    m_dragging = false;
    event->accept();
}
