#include "mms/mmspreviewdialog.h"

#include "ui/windowprocs.h"

#include "mms/mmspreviewpage.h"
#include "core/platform/atomicfile.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

namespace {
constexpr int TwipsPerPixel = 15;
const QRect ScreenArea(600 / TwipsPerPixel, 1320 / TwipsPerPixel, 3015 / TwipsPerPixel, 3615 / TwipsPerPixel);

// Lets the page have local files and inline data only.
class LocalOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != u"file" && scheme != u"data")
            info.block(true);
    }
};
} // namespace

frmMMSPrv::frmMMSPrv(const QString &dataFolder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_folder(dataFolder)
{
    setObjectName(QStringLiteral("frmMMSPrv"));
    setWindowTitle(QStringLiteral("MMS Önizleme"));
    setFixedSize(4230 / TwipsPerPixel, 5205 / TwipsPerPixel);

    // A profile of its own, in memory, so the rules below hold for this page only.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(new LocalOnly(m_profile));
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // Its only Tab stop: heard as the page it shows, not as the window around it.
    m_browser->setAccessibleName(QStringLiteral("MMS Önizleme Sayfası"));
    m_browser->setPage(new QWebEnginePage(m_profile, m_browser));
    m_browser->setGeometry(ScreenArea);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);

    // The web view takes the keys while it has the focus: Escape closes the
    // preview from wherever the focus is.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QDialog::reject);
}

frmMMSPrv::~frmMMSPrv()
{
    // The page must go before the profile it uses.
    delete m_browser;
}

QString frmMMSPrv::previewFilePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("mmsprv.htm"));
}

void frmMMSPrv::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Over the window it was opened from, whatever part of it asked.
    if (QWidget *owner = parentWidget(); owner && !m_loaded) {
        const QRect over = owner->window()->geometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
        KeepOnScreen(this);
    }
    if (!m_loaded) {
        m_loaded = true;
        loadPreview();
    }
}

void frmMMSPrv::loadPreview()
{
    const QByteArray page = MmsPreviewPage::bytes(pSubject, pFileName);
    // Written whole or not at all: a shorter page leaves nothing of the one before.
    m_fromFile = AtomicFile::write(previewFilePath(), page);
    if (m_fromFile) {
        m_browser->load(QUrl::fromLocalFile(previewFilePath()));
        return;
    }
    // The folder cannot be written: the same page from memory, local files still allowed.
    m_browser->setContent(page, QStringLiteral("text/html;charset=windows-1254"),
                          QUrl::fromLocalFile(QDir(m_folder).absolutePath() + QLatin1Char('/')));
}

void frmMMSPrv::paintEvent(QPaintEvent *)
{
    // The upper part of a phone whose screen is where the browser lies.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(236, 239, 244));
    const QRectF body(ScreenArea.left() - 22, 16, ScreenArea.width() + 44, height() + 40);
    QPainterPath shape;
    shape.addRoundedRect(body, 34, 34);
    QLinearGradient metal(body.topLeft(), body.topRight());
    metal.setColorAt(0, QColor(46, 52, 64));
    metal.setColorAt(0.5, QColor(86, 96, 112));
    metal.setColorAt(1, QColor(40, 45, 56));
    p.fillPath(shape, metal);
    p.setPen(QPen(QColor(22, 26, 32), 2));
    p.drawPath(shape);
    // Earpiece and camera above the screen.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 20, 24));
    p.drawRoundedRect(QRectF(width() / 2.0 - 26, 40, 52, 7), 3.5, 3.5);
    p.drawEllipse(QPointF(width() / 2.0 + 42, 43.5), 4, 4);
    // The screen's frame.
    p.setBrush(QColor(10, 12, 14));
    p.drawRoundedRect(QRectF(ScreenArea).adjusted(-5, -5, 5, 5), 6, 6);
}
