/*
 * Shows a web page in a view that stays hidden behind a "Yükleniyor ..." label until a load
 * finishes. load takes the address left in the shared page state, or, when that is empty, the
 * provider's web client page for the current company and user. It writes the resolved address back
 * to that state. unload clears it, so the next visit without a set address opens the default page.
 */
#include "shell/browserpage.h"

#include "ui/appcontext.h"
#include "ui/pagestates.h"
#include "core/appstate.h"
#include "core/net/providersettings.h"

#include <QLabel>
#include <QWebEngineView>

frmBrowser::frmBrowser(AppContext &ctx, QWidget *parent)
    : Page(QStringLiteral("frmBrowser"), QSize(644, 478), parent), m_ctx(ctx)
{
    setWindowTitle(QStringLiteral("Online Servisler"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    m_loading = new QLabel(QStringLiteral("Yükleniyor ..."), this);
    m_loading->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(14.25);
    f.setBold(true);
    f.setItalic(true);
    m_loading->setFont(f);
    m_loading->setStyleSheet(QStringLiteral("color: white"));
    m_loading->move(215, 180);
    m_loading->adjustSize();

    // Made after the label, so as a later sibling it is drawn over it once shown.
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // A Tab stop: a screen reader names it as the page it shows, told apart from
    // the navigation bar's button that opens it.
    m_browser->setAccessibleName(QStringLiteral("Online Servisler Sayfası"));
    m_browser->setGeometry(0, 0, 590, 461);
    m_browser->hide();
    // Any finished load shows the view, since the success flag is ignored; nothing hides it again.
    connect(m_browser, &QWebEngineView::loadFinished, this, [this] { m_browser->show(); });
}

QUrl frmBrowser::addressFor(const QString &strUrl, const AppContext &ctx)
{
    // A bare host name typed without a scheme gains one through fromUserInput.
    if (!strUrl.isEmpty())
        return QUrl::fromUserInput(strUrl);
    return ctx.provider->webClientPage(ctx.state->VantrelCompany, ctx.state->VantrelUserName);
}

void frmBrowser::load()
{
    QString &strUrl = m_ctx.pages->frmBrowser.StrUrl;
    const QUrl address = addressFor(strUrl, m_ctx);
    // The state keeps the resolved text, so a default address is stored until unload clears it.
    strUrl = address.toString();
    m_browser->load(address);
}

void frmBrowser::unload()
{
    m_ctx.pages->frmBrowser.StrUrl.clear();
}
