#include "shell/textoriaapp.h"

#include "shell/browserpage.h"
#include "core/db/clientconfig.h"
#include "shell/mainwindow.h"
#include "ui/page.h"
#include "core/processvalues.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TextoriaApp::TextoriaApp(AppContext ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    m_ctx.pages = &m_pages;
    registerPages(m_registry);
}

TextoriaApp::~TextoriaApp()
{
    delete m_main;
}

void TextoriaApp::registerPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmBrowser"), [](AppContext &ctx) { return new frmBrowser(ctx); });
    // Pages still to come show their caption and nothing else.
    const QSize hostSize(593, 462);
    const QList<std::pair<const char *, const char *>> placeholders{
        {"frmTelDef", "Telefon Defteri"},         {"frmSMSSend", "SMS Gönder"},
        {"frmInteractiveSMS", "İnteraktif SMS"}, {"frmSMSReport", "SMS Raporları"},
        {"frmOtoMsg", "Otomatik Mesajlar"},       {"frmKayMMS", "Kayıtlara MMS Gönder"},
        {"frmAyarlar", "Program Ayarları"},
    };
    for (const auto &[name, caption] : placeholders) {
        const QString n = QString::fromLatin1(name);
        const QString c = QString::fromUtf8(caption);
        if (!registry.contains(n))
            registry.add(n, [n, c, hostSize](AppContext &) { return makePlaceholderPage(n, c, hostSize); });
    }
}

bool TextoriaApp::showMainWindow()
{
    auto *main = new frmMain(m_ctx, m_registry);
    main->setAttribute(Qt::WA_DeleteOnClose);
    m_main = main;
    connect(main, &frmMain::programEnds, this, &TextoriaApp::finished);
    main->show();
    return main->load();
}

void TextoriaApp::restart()
{
    QCoreApplication::processEvents();
    LoadClientConfig(*m_ctx.prompt, *m_ctx.secrets);
    QCoreApplication::processEvents();
    const bool shown = showMainWindow();
    m_pages.frmBrowser.StrUrl.clear();
    Globals::RestartPending = false;
    // The new window closed itself during its load (the updater was started):
    // no window is left, so the program ends as it would from a normal start.
    if (!shown)
        emit finished();
}

frmTekrarBaslat::frmTekrarBaslat(TextoriaApp &app, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_app(app)
{
    setObjectName(QStringLiteral("frmTekrarBaslat"));
    setWindowTitle(QStringLiteral("Tekrar Başlat"));
    setFixedSize(218, 32); // 3270 x 480 twips
    setAttribute(Qt::WA_DeleteOnClose);
    auto *label = new QLabel(QStringLiteral("Tekrar Başlatılıyor. Lütfen Bekleyiniz ..."), this);
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

bool frmTekrarBaslat::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) && !m_done) {
        m_done = true;
        // After the settings page's handler has returned.
        QMetaObject::invokeMethod(this, [this] {
            m_app.restart();
            close();
        }, Qt::QueuedConnection);
    }
    return result;
}
