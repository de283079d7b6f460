#pragma once

#include "ui/page.h"

#include <QUrl>

class QLabel;
class QWebEngineView;
struct AppContext;

// The online-services page: the provider's web client, or any address a page
// handed it through PageStates::frmBrowser.StrUrl. The browser stays hidden
// behind "Yükleniyor ..." until the first page has loaded.
class frmBrowser : public Page
{
    Q_OBJECT
public:
    explicit frmBrowser(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;
    void unload() override;

    // The address load() shows for the current StrUrl and login.
    static QUrl addressFor(const QString &strUrl, const AppContext &ctx);
    QWebEngineView *browser() const { return m_browser; }

private:
    AppContext &m_ctx;
    QWebEngineView *m_browser = nullptr;
    QLabel *m_loading = nullptr;
};
