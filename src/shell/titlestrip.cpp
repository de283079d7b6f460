/*
 * The main window's caption-button strip. Each of its four buttons is drawn twice, once normal and
 * once highlighted. Both pictures pass the mouse through, so the strip takes every move, click and
 * tool-tip event itself. It finds the visible picture under the pointer, highlights that button,
 * and HoverWatch clears the highlight once the pointer leaves. A click on a highlighted picture,
 * Space or Enter on a focused normal one, or an accessibility press all end in activate(), which
 * opens the about box or the help, or minimises or closes the window.
 */
#include "shell/titlestrip.h"

#include "ui/appcontext.h"
#include "core/platform/datafolder.h"
#include "controls/accessiblebutton.h"
#include "controls/hoverwatch.h"
#include "controls/pointer.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "core/text/sharedprocs.h"
#include "core/platform/shell.h"

#include <QDir>
#include <QLabel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>

namespace {
// The strip keeps this size: resizeEvent puts it back whenever anything else resizes it.
constexpr QSize StripSize(60, 15); // 900 x 225 twips

// Each button's x offsets in twips for its normal and highlighted picture. The two can differ
// slightly, as for Help: 230 and 225.
struct PictureSpec {
    const char *normalName;
    int normalTwips;
    const char *highName;
    int highTwips;
    const char *tooltip;
};
// The entries are in the order of the Button values (About 0 to Close 3). The constructor uses one
// index both for this table and for picture(), which switches on Button.
constexpr PictureSpec pictures[] = {
    {"Image4", 0, "Image8", 0, "Program Hakkında"},
    {"Image3", 230, "Image7", 225, "Online Yardım"},
    {"Image2", 450, "Image6", 450, "Simge Durumuna Küçült"},
    {"Image1", 680, "Image5", 675, "Programı Kapat"},
};

// 15 x 15 pictures on the strip's blue with a small sign: light blue when
// normal, orange when highlighted.
QPixmap picture(int button, bool highlighted)
{
    // The pictures are filled with the strip's own blue first, so they blend into it.
    QPixmap pm(15, 15);
    pm.fill(QColor(8, 88, 170));
    QPainter p(&pm);
    const QColor sign = highlighted ? QColor(255, 160, 50) : QColor(170, 210, 255);
    p.setPen(QPen(sign, 2));
    switch (button) {
    case ust_main_menu::About:
        p.drawRect(4, 4, 7, 7);
        break;
    case ust_main_menu::Help: {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 15, 15), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case ust_main_menu::Minimise:
        p.drawLine(4, 11, 11, 11);
        break;
    case ust_main_menu::Close:
        p.drawLine(4, 4, 11, 11);
        p.drawLine(11, 4, 4, 11);
        break;
    }
    return pm;
}
} // namespace

CaptionButtonPicture::CaptionButtonPicture(QWidget *parent) : QLabel(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void CaptionButtonPicture::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeats are dropped, so holding Space or Enter presses the button once.
    if (AccessibleButton::isPressKey(event)) {
        if (!event->isAutoRepeat())
            emit pressed();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CaptionButtonPicture::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The focus frame is drawn one pixel inside the label, and only while it has the keyboard
    // focus.
    if (!hasFocus())
        return;
    QPainter p(this);
    AccessibleButton::drawFocusFrame(this, p, rect().adjusted(1, 1, -1, -1));
}

ust_main_menu::ust_main_menu(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ust_main_menu1"));
    setFixedSize(StripSize);
    setMouseTracking(true);
    for (int i = 0; i < 4; ++i) {
        auto *normal = new CaptionButtonPicture(this);
        normal->setObjectName(QString::fromLatin1(pictures[i].normalName));
        normal->setPixmap(picture(i, false));
        normal->setGeometry(TwipsToPixels(pictures[i].normalTwips), 0, 15, 15);
        // The pictures are parts of the strip, not windows of their own: the strip
        // sees the pointer over them (and the hover test counts them as the strip).
        normal->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The accessibility action and the keyboard press both reach activate() with this button's
        // index.
        AccessibleButton::mark(normal, [this, i] { activate(i); });
        connect(normal, &CaptionButtonPicture::pressed, this, [this, i] { activate(i); });
        AccessibleButton::setCaption(normal, QString::fromUtf8(pictures[i].tooltip));
        // The highlighted picture is a plain QLabel, so it is never a Tab stop. It stays hidden
        // until highlight() shows it.
        auto *high = new QLabel(this);
        high->setObjectName(QString::fromLatin1(pictures[i].highName));
        high->setPixmap(picture(i, true));
        high->setGeometry(TwipsToPixels(pictures[i].highTwips), 0, 15, 15);
        high->setToolTip(QString::fromUtf8(pictures[i].tooltip));
        high->setAttribute(Qt::WA_TransparentForMouseEvents);
        high->hide();
        m_normal << normal;
        m_high << high;
    }
    m_timer = new HoverWatch(this);
    connect(m_timer, &HoverWatch::pointerLeft, this, &ust_main_menu::clearHighlight);
}

bool ust_main_menu::timerRunning() const
{
    return m_timer->isActive();
}

void ust_main_menu::highlight(int button)
{
    // For example, highlight(2) shows only the Minimise highlight and hides the Minimise normal
    // picture, unless that picture has the focus. Every other normal picture is shown again.
    for (int i = 0; i < 4; ++i) {
        // The picture with the keyboard focus stays under its highlight: hidden,
        // it would hand the focus on to the next control.
        m_normal.at(i)->setVisible(i != button || m_normal.at(i)->hasFocus());
        m_high.at(i)->setVisible(i == button);
    }
    // Raised so it covers a normal picture that stays visible because it has the focus.
    m_high.at(button)->raise();
    m_highlighted = button;
    // The watch starts on each highlight and reports when the pointer leaves.
    m_timer->start();
}

ust_main_menu::~ust_main_menu()
{
    // The watch goes first: the leave event a widget sends while it is being
    // destroyed must not reach clearHighlight() after the pictures are gone.
    delete m_timer;
    m_timer = nullptr;
}

void ust_main_menu::clearHighlight()
{
    for (int i = 0; i < 4; ++i) {
        m_normal.at(i)->show();
        m_high.at(i)->hide();
    }
    m_highlighted = -1;
}

// Returns the first visible picture whose rectangle holds pos, or -1 for none. Hidden pictures
// never match, so a normal picture covered by its highlight is not found again.
int ust_main_menu::pictureAt(const QList<QLabel *> &pictures, const QPoint &pos) const
{
    for (int i = 0; i < pictures.size(); ++i) {
        if (pictures.at(i)->isVisible() && pictures.at(i)->geometry().contains(pos))
            return i;
    }
    return -1;
}

void ust_main_menu::mouseMoveEvent(QMouseEvent *event)
{
    // Moves arrive without a pressed button because the constructor switched on mouse tracking.
    const QPoint pos = event->position().toPoint();
    const int normal = pictureAt(m_normal, pos);
    if (normal >= 0)
        highlight(normal);
    // The pointing hand belongs to the highlighted picture only.
    setCursor(pictureAt(m_high, pos) >= 0 ? PointingHandCursor() : QCursor(Qt::ArrowCursor));
}

void ust_main_menu::mouseReleaseEvent(QMouseEvent *event)
{
    // A normal picture takes no click: only the highlighted one does.
    const int high = pictureAt(m_high, event->position().toPoint());
    // Only a left-button release over a highlighted picture activates it. Presses are not handled
    // here.
    if (event->button() == Qt::LeftButton && high >= 0)
        activate(high);
}

bool ust_main_menu::event(QEvent *event)
{
    // Tips come only from a highlighted picture under the pointer. Elsewhere any shown tip is
    // hidden. The event is consumed either way.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int high = pictureAt(m_high, help->pos());
        if (high >= 0)
            QToolTip::showText(help->globalPos(), m_high.at(high)->toolTip(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ust_main_menu::activate(int button)
{
    switch (button) {
    case About:
        if (m_showAbout)
            m_showAbout();
        break;
    case Help:
        showHelp();
        break;
    case Minimise:
        window()->showMinimized();
        break;
    // The navigator's attached page is detached before the window is asked to close.
    case Close:
        if (m_ctx.navigator)
            m_ctx.navigator->DetachForm();
        window()->close();
        break;
    }
}

void ust_main_menu::showHelp()
{
    // The help file is looked for in the data folder. If it is missing, the help archive address
    // is opened only after a Yes to the prompt.
    const QString path = QDir(m_ctx.dataFolder).filePath(QStringLiteral("textoria.chm"));
    if (FileExists(path)) {
        m_ctx.shell->openFile(path);
        return;
    }
    const auto answer = m_ctx.prompt->message(
        QStringLiteral("Yardım dosyası bilgisayarınıza kurulu değil. İnternetten yüklemek için onaylayınız"),
        QStringLiteral("Uyarı"), Prompt::Icon::Question, Prompt::Buttons::YesNo);
    if (answer == Prompt::Answer::Yes)
        m_ctx.shell->openUrl(m_ctx.provider->helpArchiveUrl);
}

void ust_main_menu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizes only when the size differs, so resizing back to StripSize does not repeat.
    if (size() != StripSize)
        resize(StripSize);
}
