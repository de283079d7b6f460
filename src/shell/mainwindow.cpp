#include "shell/mainwindow.h"

#include "shell/aboutbox.h"
#include "core/db/database.h"
#include "core/platform/offthread.h"
#include "shell/navigationbar.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/searchwindow.h"
#include "core/appstate.h"
#include "shell/subform.h"
#include "shell/titlestrip.h"
#include "shell/versioncheck.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"
#include "ui/windowlife.h"
#include "ui/windowprocs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {
QRegion roundedRect(const QRect &r, int ellipse)
{
    QPainterPath path;
    path.addRoundedRect(r, ellipse / 2.0, ellipse / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

frmMain::frmMain(AppContext &ctx, const PageRegistry &registry, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ownCtx(ctx), m_registry(registry)
{
    m_ownCtx.navigator = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Textoria"));
    setFixedSize(679, 497); // 10185 x 7455 twips

    m_strip = new ust_main_menu(m_ownCtx, this);
    m_strip->move(613, 8);
    m_strip->setAboutBox([this] {
        frmAbout about(m_ownCtx, this);
        about.exec();
    });

    m_host = new SubForm(this);
    m_host->setObjectName(QStringLiteral("SubForm1"));
    m_host->setGeometry(79, 28, 593, 462);
    m_host->setBackColor(Qt::black);
    m_host->setFrameShape(QFrame::Box);

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("Image1"));
    m_logo->setGeometry(12, 352, 50, 44);
    m_logo->setScaledContents(true);
    m_logo->setPixmap(QApplication::windowIcon().pixmap(50, 44));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Label1"));
    m_title->move(440, 8);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    // A press on the window's own surface, the title or the logo (they leave
    // their presses to the window) moves it once the pointer is dragged.
    (new WindowDragger(this))->watch(this);

    m_nav = new zib_left_btn_palet(m_ownCtx, this);
    m_nav->move(4, 32);
    m_nav->followHost(m_host);
    m_nav->setSearchWindowCloser([this] {
        if (m_ownCtx.search)
            m_ownCtx.search->close();
    });

    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QRegion frmMain::shapeFor(int w, int h)
{
    QRegion body(QRect(QPoint(70, 20), QPoint(w - 1, h - 1)));
    body = body.united(roundedRect(QRect(QPoint(430, 0), QPoint(w - 1, h - 1)), 20));
    body = body.united(roundedRect(QRect(QPoint(0, 20), QPoint(79, 419)), 20));
    return body;
}

QString frmMain::updaterProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillet"));
}

bool frmMain::load()
{
    // The start-up or a restart runs the load, not an event of this window: a
    // close while the version check waits (a signal) deletes it after the load.
    const WindowFrame loading(this);
    m_nav->attachStartPage();
    m_title->setText(m_ownCtx.state->ClientName + QLatin1Char(' ') + m_ownCtx.state->ClientVersion);
    m_title->adjustSize();
    setMask(shapeFor(width(), height()));
    Db::OpenDatabase();
    QCoreApplication::processEvents();
    if (VersionCheck::run(m_ownCtx, updaterProgram()) == VersionCheck::Outcome::UpdaterStarted) {
        close();
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

void frmMain::AttachForm(const QString &pageName)
{
    Page *page = m_registry.create(pageName, m_ownCtx);
    if (page)
        m_host->AttachForm(page);
}

void frmMain::DetachForm()
{
    m_host->DetachForm();
}

Page *frmMain::attachedPage() const
{
    return m_host->attachedPage();
}

void frmMain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(18, 52, 104));
    g.setColorAt(0.08, QColor(8, 88, 170));
    g.setColorAt(0.12, Qt::black);
    g.setColorAt(1, QColor(10, 14, 22));
    p.fillRect(rect(), g);
}

void frmMain::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so the press goes no further; the dragger moves the window.
    event->accept();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    const bool programEnds = !m_ownCtx.state->RestartPending;
    // The program ends at once: a job under way (an export's rows, its
    // workbook's assembly, its check) is told to stop before anything else, so
    // it ends within moments and keeps the file it was to replace.
    if (programEnds)
        OffThread::endEveryJob();
    // Work still runs in the window under the wait box (a printout, an export):
    // the close stops it as "Vazgeç" does, and the window closes once it has
    // ended, so that no page goes while its work reads it and nothing goes on
    // printing or writing without a window.
    if (InputGuard::isGuarded(this)) {
        if (frmBekle *box = frmBekle::shared())
            box->requestStop();
        event->ignore();
        QTimer::singleShot(100, this, &QWidget::close);
        return;
    }
    m_host->DetachForm();
    event->accept();
    if (programEnds) {
        emit this->programEnds();
        return;
    }
    Db::CloseDatabase();
}
