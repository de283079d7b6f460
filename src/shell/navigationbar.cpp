/*
 * Builds the left navigation bar. It holds eight custom zib_mp_button widgets, each placed by its
 * twips offset in the entries table. Each button draws a normal, hover or selected look, grabs the
 * Alt key marked in its caption, and emits ButtonClick for a mouse click, Space, Enter or its
 * access key. The bar turns a click into a page name and asks the navigator to detach the shown
 * page and attach the new one. Button lighting follows the host's shownPageChanged, and areaPages
 * maps pages without their own button to the button that leads to them.
 */
#include "shell/navigationbar.h"

#include "ui/inputguard.h"
#include "ui/appcontext.h"
#include "controls/accessiblebutton.h"
#include "controls/accesskey.h"
#include "controls/hoverwatch.h"
#include "ui/pagestates.h"
#include "ui/placeholdermenu.h"
#include "controls/pointer.h"
#include "shell/subform.h"
#include "ui/windowprocs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {
// 70 x 40 pixels; at the 15 twips per pixel used by the bar's size, 40 pixels is the 600-twip
// height noted at the table.
constexpr QSize ButtonSize(70, 40);
// The caption colour for the normal look; hover and selected draw white captions.
const QColor CaptionNormal(0, 0, 128);

// caption carries the "&" access mark and may contain "\n"; page is the name the navigator
// attaches; topTwips is the button's offset from the bar's top.
struct Entry {
    const char *caption;
    const char *page;
    int topTwips;
};
// Neighbours overlap: each is 600 twips high and the next starts 540 lower.
// The "&" marks each caption's Alt key: eight different letters.
constexpr Entry entries[] = {
    {"&Telefon Defteri", "frmTelDef", 0},
    {"&SMS\nGönder", "frmSMSSend", 540},
    {"İ&nteraktif SMS", "frmInteractiveSMS", 1080},
    {"SMS &Raporları", "frmSMSReport", 1620},
    {"&Otomatik Mesajlar", "frmOtoMsg", 2160},
    {"On&line Servisler", "frmBrowser", 2700},
    {"&MMS\nİşlemleri", "frmKayMMS", 3240},
    {"&Program Ayarları", "frmAyarlar", 3765},
};
// Where the caption is drawn: (50, 100) twips, 975 x 480 twips.
const QRect captionRect(TwipsToPixels(50), TwipsToPixels(100), TwipsToPixels(975), TwipsToPixels(480));

// Pages without a button of their own, by the button whose pages lead to them.
struct AreaPage {
    const char *page;
    int button;
};
// For example, "frmGrupSMS" lights button 1 (SMS Gönder) and "frmMMSFinal" lights button 6 (MMS
// İşlemleri).
constexpr AreaPage areaPages[] = {
    {"frmKaySMS", 1},  {"frmGrupSMS", 1},  {"frmDosyaSMS", 1}, {"frmExtSMS", 1}, {"frmSMSfinal", 1},
    {"frmGrupMMS", 6}, {"frmDosyaMMS", 6}, {"frmMMSFinal", 6}, {"frmMMSREport", 6},
};
} // namespace

// Mouse tracking is needed so that hover looks appear without a button held; the button is reached
// by Tab only, not by a click on it.
zib_mp_button::zib_mp_button(QWidget *parent) : QWidget(parent)
{
    setCursor(PointingHandCursor());
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    m_hover = new HoverWatch(this);
    // When the pointer leaves, hoverTick restores the normal look unless the button is selected.
    connect(m_hover, &HoverWatch::pointerLeft, this, &zib_mp_button::hoverTick);
    Resize_sub();
    AccessibleButton::mark(this, [this] { emit ButtonClick(); });
    setBtnText(QStringLiteral("Lumaro MPButton"));
    // The first look comes from the selected flag, before the bar sets the real selection.
    selected_sub();
}

void zib_mp_button::setSelected(bool selected)
{
    // The look is set again even when the flag is unchanged, which also clears a hover look.
    m_selected = selected;
    selected_sub();
}

QString zib_mp_button::BtnText() const
{
    return m_text;
}

void zib_mp_button::setBtnText(const QString &text)
{
    m_text = text;
    // Each caption change grabs its access key again, so a button never holds more than one
    // grabbed shortcut.
    grabAccessKey();
    AccessibleButton::setCaption(this, text);
    update();
}

void zib_mp_button::grabAccessKey()
{
    // An id of 0 stands for no shortcut held.
    if (m_shortcutId != 0) {
        releaseShortcut(m_shortcutId);
        m_shortcutId = 0;
    }
    // The marked letter is uppercased for the key: "On&line Servisler" grabs Alt+L. A caption with
    // no mark grabs nothing.
    const QChar key = AccessKeyOf(m_text);
    if (!key.isNull())
        m_shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode()))));
}

bool zib_mp_button::event(QEvent *event)
{
    // Only this button's own shortcut is handled here. It takes focus, clicks, and then emits
    // accessKeyPressed, which makes the bar move focus into the page shown.
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent *>(event)->shortcutId() == m_shortcutId) {
        setFocus(Qt::ShortcutFocusReason);
        emit ButtonClick();
        emit accessKeyPressed();
        return true;
    }
    return QWidget::event(event);
}

void zib_mp_button::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeat is skipped, so a held key opens the page once.
        if (!event->isAutoRepeat())
            emit ButtonClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void zib_mp_button::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void zib_mp_button::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}


// Any other size snaps back to ButtonSize. The size check stops the loop, because resizeEvent
// calls this again.
void zib_mp_button::Resize_sub()
{
    if (size() != ButtonSize)
        resize(ButtonSize);
}

void zib_mp_button::selected_sub()
{
    showLook(m_selected ? Look::Selected : Look::Normal);
}

void zib_mp_button::showLook(Look look)
{
    m_look = look;
    m_captionColour = look == Look::Normal ? CaptionNormal : QColor(Qt::white);
    update();
}

void zib_mp_button::hoverTick()
{
    // The pointer has left; a selected button keeps its selected look.
    if (!m_selected)
        showLook(Look::Normal);
}

void zib_mp_button::mouseMoveEvent(QMouseEvent *event)
{
    // Each move over an unselected button sets the hover look again and restarts the watch that
    // reports when the pointer leaves.
    if (!m_selected) {
        showLook(Look::Hover);
        m_hover->start();
    }
    QWidget::mouseMoveEvent(event);
}

void zib_mp_button::mousePressEvent(QMouseEvent *event)
{
    // The press stays here: only a drag moves the window (the bar's dragger).
    m_inDoubleClick = false;
    // A new press clears the double-click mark, so its release counts as a click.
    event->accept();
}

void zib_mp_button::mouseReleaseEvent(QMouseEvent *event)
{
    // The release that ends a double click was already counted by the double click.
    const bool second = std::exchange(m_inDoubleClick, false);
    // A release outside the button, after the pointer has been dragged off, gives no click.
    if (!second && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit ButtonClick();
}

void zib_mp_button::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is a click and a second click: the page opens twice.
    if (event->button() == Qt::LeftButton) {
        // The events run press, release (click), double click (click), release (skipped), so a
        // double click emits ButtonClick exactly twice.
        m_inDoubleClick = true;
        emit ButtonClick();
    }
}

void zib_mp_button::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Resize_sub();
}

void zib_mp_button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor blue(40, 90, 200), grey(160, 162, 165), orange(245, 150, 40);
    switch (m_look) {
    case Look::Normal: {
        p.fillRect(r, QColor(201, 202, 203));
        QLinearGradient line(r.topLeft(), r.topRight());
        line.setColorAt(0, blue);
        line.setColorAt(1, grey);
        p.fillRect(QRect(0, 0, r.width(), 1), line);
        p.fillRect(QRect(0, r.height() - 1, r.width(), 1), line);
        break;
    }
    case Look::Hover:
    case Look::Selected: {
        QLinearGradient face(r.topLeft(), r.topRight());
        if (m_look == Look::Hover) {
            face.setColorAt(0, QColor(84, 104, 140));
            face.setColorAt(1, QColor(150, 170, 205));
        } else {
            face.setColorAt(0, QColor(70, 80, 95));
            face.setColorAt(1, QColor(135, 145, 160));
        }
        p.fillRect(r, face);
        p.fillRect(QRect(0, 0, r.width(), 2), blue);
        p.fillRect(QRect(0, r.height() - 2, r.width(), 2), orange);
        break;
    }
    }
    p.setPen(m_captionColour);
    // TextShowMnemonic draws the "&" letter underlined rather than the sign, and the "\n" in a
    // caption breaks its line.
    p.drawText(captionRect, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, m_text);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame is inset 2 and 3 pixels, inside the top and bottom strips drawn above.
        focus.rect = r.adjusted(2, 3, -2, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// ---------------------------------------------------------------------------

zib_left_btn_palet::zib_left_btn_palet(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("zib_left_btn_palet1"));
    // The last button starts at 3765 twips and is 600 high, ending at 4365, the bar's full height
    // of 291 pixels.
    setFixedSize(70, 291); // 1050 x 4365 twips
    // A page asked for while a stoppable wait runs ends that wait and is shown.
    InputGuard::markWayOut(this);
    // A single dragger watches every button, so a drag that starts on any of them moves the
    // window.
    auto *dragger = new WindowDragger(this);
    for (int i = 0; i < int(std::size(entries)); ++i) {
        auto *b = new zib_mp_button(this);
        b->setObjectName(QStringLiteral("zib_mp_button%1").arg(i));
        b->setBtnText(QString::fromUtf8(entries[i].caption));
        b->move(0, TwipsToPixels(entries[i].topTwips));
        dragger->watch(b);
        connect(b, &zib_mp_button::ButtonClick, this, [this, i] { OnNavButtonClick(i); });
        connect(b, &zib_mp_button::accessKeyPressed, this, &zib_left_btn_palet::focusShownPage);
        m_buttons << b;
    }
    // The start button is lit until followHost replaces the selection with the host's shown page.
    m_selected = StartIndex;
    SetSelectedBtn();
}

// Returns an empty name for an index outside the table.
QString zib_left_btn_palet::pageName(int index)
{
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    return QString::fromLatin1(entries[index].page);
}

// Own buttons are searched before area pages. An empty or unknown name gives -1, which no index
// matches in SetSelectedBtn, so no button is lit.
int zib_left_btn_palet::buttonForPage(const QString &pageName)
{
    if (pageName.isEmpty())
        return -1;
    for (int i = 0; i < int(std::size(entries)); ++i) {
        if (pageName == QLatin1String(entries[i].page))
            return i;
    }
    for (const AreaPage &a : areaPages) {
        if (pageName == QLatin1String(a.page))
            return a.button;
    }
    return -1;
}

void zib_left_btn_palet::followHost(SubForm *host)
{
    if (!host)
        return;
    connect(host, &SubForm::shownPageChanged, this, &zib_left_btn_palet::showPage);
    const Page *shown = host->attachedPage();
    // An empty host gives an empty name, which lights no button.
    showPage(shown && !host->isEmpty() ? shown->pageName() : QString());
}

void zib_left_btn_palet::showPage(const QString &pageName)
{
    m_selected = buttonForPage(pageName);
    SetSelectedBtn();
}

void zib_left_btn_palet::attachStartPage()
{
    // With no navigator the start page is not attached and nothing else happens.
    if (!m_ctx.navigator)
        return;
    m_ctx.navigator->DetachForm();
    m_ctx.navigator->AttachForm(pageName(StartIndex));
}

void zib_left_btn_palet::SetSelectedBtn()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setSelected(i == m_selected);
}

void zib_left_btn_palet::OnNavButtonClick(int index)
{
    // The search window and any open pop-up menu close before the page switch, so neither outlives
    // the page it belonged to.
    if (m_closeSearch)
        m_closeSearch();
    frmPop::closeMenu();
    // The host being followed lights the button as the page comes up.
    m_ctx.navigator->DetachForm();
    // Clearing the address handed to frmBrowser makes its next load show the provider's web
    // client.
    if (index == StartIndex)
        m_ctx.pages->frmBrowser.StrUrl.clear();
    m_ctx.navigator->AttachForm(pageName(index));
}

void zib_left_btn_palet::focusShownPage()
{
    Page *page = m_ctx.navigator ? m_ctx.navigator->attachedPage() : nullptr;
    if (!page)
        return;
    const QWidget *focused = QApplication::focusWidget();
    // Focus already inside the page stays where it is.
    if (focused && page->isAncestorOf(focused))
        return;
    // The walk follows the focus chain and stops when it comes back to the page. The first
    // descendant that takes Tab and is visible and enabled receives focus.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void zib_left_btn_palet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This keeps the bar at the same 70 x 291 set in the constructor.
    if (size() != QSize(70, 291))
        resize(70, 291);
}
