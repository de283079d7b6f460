#include "shell/textoriaapp.h"

#include "automation/automationpages.h"
#include "import/importpages.h"
#include "mms/mmspages.h"
#include "phonebook/phonebookpages.h"
#include "reports/reportspages.h"
#include "settings/settingspages.h"
#include "shell/browserpage.h"
#include "sms/smspages.h"
#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/sendtrace.h"
#include "core/platform/offthread.h"
#include "core/platform/prompt.h"
#include "ui/configreload.h"
#include "ui/contextmenukey.h"
#include "ui/plaintext.h"
#include "ui/qtcontrolnames.h"
#include "ui/sectionclick.h"
#include "ui/gridtabout.h"
#include "shell/mainwindow.h"
#include "ui/page.h"
#include "core/appstate.h"
#include "shell/startup.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TextoriaApp::TextoriaApp(AppContext ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    if (m_ctx.prompt) {
        m_lostFile = std::make_unique<LostFileNotice>(*m_ctx.prompt);
        m_ctx.prompt = m_lostFile.get();
    }
    if (!m_ctx.state) // the program's own; a test may hand in its own
        m_ctx.state = &m_state;
    if (!m_ctx.buffers)
        m_ctx.buffers = &m_buffers;
    m_ctx.pages = &m_pages;
    if (!m_ctx.heldIds) {
        m_held = std::make_unique<HeldPackageIds>(HeldPackageIds::fileIn(m_ctx.dataFolder, SendTrace::TextoriaTable));
        m_ctx.heldIds = m_held.get();
        m_heldRetry = new QTimer(this);
        m_heldRetry->setInterval(15000);
        connect(m_heldRetry, &QTimer::timeout, this, &TextoriaApp::writeHeld);
        m_heldRetry->start();
    }
    if (!m_ctx.search) {
        m_search = std::make_unique<SearchWindowHost>(m_ctx);
        m_ctx.search = m_search.get();
    }
    m_ctx.restart = [this] { beginRestart(); };
    m_ctx.endProgram = [this] {
        OffThread::endEveryJob();
        if (m_main)
            m_main->hide();
        emit finished();
    };
    if (!m_ctx.openImportWizard)
        m_ctx.openImportWizard = [this](QWidget *parent) { showImportWizard(m_ctx, parent); };
    if (!m_ctx.openNewGroup)
        m_ctx.openNewGroup = [this](QWidget *parent) { showNewGroupDialog(m_ctx, parent); };
    registerPages(m_registry);
    letTabLeaveGrids(QCoreApplication::instance());
    PlainText::install(QCoreApplication::instance());
    ContextMenuKey::install(QCoreApplication::instance());
    SectionClick::install(QCoreApplication::instance());
    QtControlNames::install(QCoreApplication::instance());
    // data.mdb moved, deleted or replaced under the running program: the page's
    // step fails without writing anywhere, and the user is told why, once, after
    // that step is over, unless the step's own box gave the reason already.
    Db::setLostFileHandler([this](const QString &reason) {
        if (!m_lostFile)
            return;
        m_lostFile->fileLost(reason);
        QTimer::singleShot(0, this, [this] { m_lostFile->sayUnsaid(); });
    });
}

TextoriaApp::~TextoriaApp()
{
    writeHeld(); // what is still held waits in its file for the next start
    Db::setLostFileHandler({});
    delete m_main;
}

void TextoriaApp::quitWhenFinished()
{
    connect(
        this, &TextoriaApp::finished, qApp,
        [] {
            auto *again = new QTimer(qApp);
            connect(again, &QTimer::timeout, qApp, &QCoreApplication::quit);
            again->start(QuitRetryMs);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void TextoriaApp::writeHeld()
{
    if (!m_held || m_held->isEmpty() || !Db::OpenDatabase())
        return;
    QString error;
    const HeldPackageIds::Outcome outcome = m_held->writeHeld(Db::DbConnection(), &error);
    for (const HeldPackageIds::Held &h : outcome.written)
        qInfo("package id %s written", qPrintable(h.msgid));
    // A restore took the send's record away: where the id is kept is said.
    for (const HeldPackageIds::Held &h : outcome.lost) {
        if (m_ctx.prompt)
            m_ctx.prompt->message(HeldPackageIds::lostText(h), QStringLiteral("Uyarı"), Prompt::Icon::Warning);
    }
}

void TextoriaApp::keepHeld()
{
    if (m_held)
        m_held->keepInFile();
}

void TextoriaApp::registerPages(PageRegistry &registry)
{
    registry.add(QStringLiteral("frmBrowser"), [](AppContext &ctx) { return new frmBrowser(ctx); });
    registerPhonebookPages(registry);
    registerSmsPages(registry);
    registerReportsPages(registry);
    registerImportPages(registry);
    registerAutomationPages(registry);
    registerMmsPages(registry);
    registerSettingsPages(registry);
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

void TextoriaApp::beginRestart()
{
    // The restart window does its work once this handler chain has returned; the
    // main window's close sees RestartPending and keeps the program alive.
    auto *window = new frmTekrarBaslat(*this);
    window->show();
    if (m_main) {
        m_main->DetachForm();
        m_main->close();
    }
}

void TextoriaApp::restart()
{
    QCoreApplication::processEvents();
    ReloadClientConfig(*m_ctx.state, *m_ctx.prompt, *m_ctx.secrets);
    QCoreApplication::processEvents();
    const bool shown = showMainWindow();
    m_pages.frmBrowser.StrUrl.clear();
    m_ctx.state->RestartPending = false;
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
