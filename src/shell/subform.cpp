#include "shell/subform.h"

#include "ui/page.h"

#include <QCloseEvent>
#include <QPainter>

namespace {
// The page events the host takes over while a page is attached.
constexpr int pageEvents[] = {QEvent::Move, QEvent::Resize, QEvent::Close};
} // namespace

SubForm::SubForm(QWidget *parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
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
    if (v != m_moveable)
        emit PropertyChange(QStringLiteral("Moveable"), v);
    m_moveable = v;
    if (m_attached) {
        ReadChildSize();
        PlaceChild();
    }
}

void SubForm::setSizeable(bool v)
{
    if (v != m_sizeable)
        emit PropertyChange(QStringLiteral("Sizeable"), v);
    m_sizeable = v;
    if (m_attached) {
        ReadChildSize();
        PlaceChild();
    }
}

void SubForm::setCaption(const QString &caption)
{
    m_caption = caption;
    setWindowTitle(caption);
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
    Qt::WindowFlags flags = Qt::Widget;
    if (AttachedWindowNewStyle == 2)
        emit GetAttachedWindowStyle(&flags);
    frm->setParent(this, flags);

    for (int message : pageEvents) {
        if (auto error = MSubclass::AttachMessage(this, frm, message))
            return error;
    }
    frm->show();
    m_attached = true;
    ReadChildSize();
    PlaceChild();
    emit AfterAttach(frm->pageName(), m_pageSize.width() * 15, m_pageSize.height() * 15);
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
    if (!m_attached)
        return;
    Page *page = m_subForm;
    for (int message : pageEvents)
        MSubclass::DetachMessage(this, page, message);
    m_pageSize = QSize();
    m_attached = false;
    m_subForm = nullptr;
    emit shownPageChanged(QString());
    if (page) {
        page->close();
        page->unload();
        page->hide();
        if (!keepPage)
            page->deleteLater();
    }
}

bool SubForm::WindowProc(QObject *window, QEvent *event)
{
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
    if (m_subForm)
        m_pageSize = m_subForm->size();
}

void SubForm::PlaceChild()
{
    if (!m_attached || !m_subForm)
        return;
    if (m_subForm->pos() != QPoint(0, 0) || m_subForm->size() != m_pageSize)
        m_subForm->setGeometry(QRect(QPoint(0, 0), m_pageSize));
    m_subForm->update();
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
    if (m_attached && m_subForm)
        m_subForm->setFocus();
}

void SubForm::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!m_picture.isNull()) {
        QPainter p(this);
        p.drawPixmap(contentsRect().topLeft(), m_picture);
    }
}
