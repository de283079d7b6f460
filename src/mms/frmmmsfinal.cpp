#include "mms/frmmmsfinal.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sendtrace.h"
#include "core/net/accountreply.h"
#include "core/net/providersettings.h"
#include "core/platform/chosenfile.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "ui/pagewrite.h"
#include "core/platform/shell.h"
#include "core/db/sentmessagelog.h"
#include "core/text/cleantext.h"
#include "core/text/recordtext.h"
#include "core/text/sharedprocs.h"
#include "mms/mmspreviewdialog.h"
#include "mms/mmsservice.h"
#include "mms/mmsstockpictures.h"
#include "ui/appcontext.h"
#include "ui/gridcolumns.h"
#include "ui/inputguard.h"
#include "ui/shownpicture.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"
#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
const QString FileError = QStringLiteral("Bir Hata Oluştu. Lütfen Tekrar Deneyiniz..");
const QString TooLarge = QStringLiteral("MMS Gönderilemedi. Dosya 300 Kb den fazla olamaz.");

void showPreview(QWidget *owner, const QString &subject, const QString &fileName)
{
    // The preview page is written beside data.mdb, in the data folder.
    frmMMSPrv dialog(QFileInfo(Db::databasePath()).absolutePath(), owner);
    dialog.pSubject = subject;
    dialog.pFileName = fileName;
    dialog.exec();
}
} // namespace

const frmMMSFinal::FillKind frmMMSFinal::Contacts{QStringLiteral("Kayıtlara MMS Gönder"), false};
const frmMMSFinal::FillKind frmMMSFinal::Groups{QStringLiteral("Gruplara MMS Gönder"), true};
const frmMMSFinal::FillKind frmMMSFinal::File{QStringLiteral("Dosyadan MMS Gönder"), true};

frmMMSFinal::frmMMSFinal(AppContext &ctx, QWidget *parent)
    : Page(Name, QSize(593, 462), parent), m_ctx(ctx), m_preview(showPreview)
{
    m_ui.setupUi(this);
    m_model = new RecordSetModel(this);
    m_model->setRecordSet(&m_list.records());
    m_ui.DataGrid1->verticalHeader()->setDefaultSectionSize(20);
    m_ui.DataGrid1->verticalHeader()->hide();
    m_ui.Image2->setPixmap(MmsStockPictures::placeholder(m_ui.Image1->size()));
    m_ui.Image3->setPixmap(MmsStockPictures::video(m_ui.Image1->size()));
    m_ui.Image1->setPixmap(m_ui.Image2->pixmap());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &frmMMSFinal::tickClock);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmMMSFinal::chooseFile);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmMMSFinal::preview);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this, &frmMMSFinal::openGallery);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmMMSFinal::send);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmMMSFinal::cancel);
    // The pickers count only for a send at a later time.
    connect(m_ui.Check1, &QCheckBox::toggled, this, [this](bool later) {
        m_ui.DTPicker1->setEnabled(later);
        m_ui.DTPicker2->setEnabled(later);
    });
    bindGrid(true);
}

frmMMSFinal::~frmMMSFinal()
{
    // A fill that never ended must not leave the window locked or the wait box up.
    m_fillWait.reset(); // its box goes with it
    m_fillGuard.reset();
}

frmMMSFinal *frmMMSFinal::attachNew(AppContext &ctx)
{
    if (!ctx.navigator)
        return nullptr;
    ctx.navigator->DetachForm();
    ctx.navigator->AttachForm(Name);
    // The activation may have put the web MMS page in the screen's place.
    return qobject_cast<frmMMSFinal *>(ctx.navigator->attachedPage());
}

QDateTime frmMMSFinal::now() const
{
    return m_ctx.clock ? m_ctx.clock->now() : QDateTime::currentDateTime();
}

void frmMMSFinal::load()
{
    m_list.clear();
    bindGrid(true);
    grid1ayar();
    m_timer->start();
    const QDateTime t = now();
    m_ui.DTPicker1->setDate(t.date());
    m_ui.DTPicker2->setTime(t.time());
    tickClock();
    m_filePath.clear();
}

void frmMMSFinal::unload()
{
    m_timer->stop();
    m_fillWait.reset(); // its box goes with it
    m_waitBox = false;
    m_fillGuard.reset();
}

void frmMMSFinal::activate()
{
    LoadUserInfo();
}

void frmMMSFinal::grid1ayar()
{
    if (m_ui.DataGrid1->model()) {
        GridColumns::setNumberColumnWidth(m_ui.DataGrid1, 0, 1300 / 15);
        m_ui.DataGrid1->setColumnWidth(1, 700 / 15);
    }
}

void frmMMSFinal::bindGrid(bool bound)
{
    if (!bound) {
        m_ui.DataGrid1->setModel(nullptr);
        return;
    }
    m_model->refresh();
    m_ui.DataGrid1->setModel(m_model);
    if (!m_list.isEmpty())
        m_ui.DataGrid1->setCurrentIndex(m_model->index(0, 0));
}

void frmMMSFinal::showNet()
{
    StoppableWait::tellOn(m_ui.lblNet, false, {}); // never hidden again while the screen lives
}

void frmMMSFinal::LoadUserInfo()
{
    if (m_busy)
        return;
    m_busy = true;
    QPointer<frmMMSFinal> self(this);
    MmsOutcome o;
    const bool whole = StoppableWait::exchangeStep(*m_ctx.state, this, AccountInfoReply::stepText(),
                                                   [&] { o = MmsService::client(m_ctx).getUserInfo(); });
    if (WindowLife::leaving(self))
        return;
    m_busy = false;
    if (!whole) {
        // Asked again when the screen comes back to the front.
        m_accountStopped = true;
        StoppableWait::tellOn(m_ui.lblNet, true, AccountInfoReply::notTakenText());
        return;
    }
    if (std::exchange(m_accountStopped, false))
        m_ui.lblNet->hide(); // the stop's note; a failure below shows its own
    if (o.isStatus(u"00")) {
        m_ui.Combo1->clear();
        if (o.credit.isEmpty() && o.originators.isEmpty()) {
            showNet();
            return;
        }
        m_ui.Text1->setText(o.credit);
        m_ui.Combo1->addItems(o.originators);
        m_ui.Combo1->setCurrentIndex(m_ui.Combo1->count() > 0 ? 0 : -1);
    } else if (o.isStatus(u"01") || o.isStatus(u"02")) {
        MmsService::openWebClientMmsPage(m_ctx); // this screen is gone now
    } else {
        showNet();
    }
}

void frmMMSFinal::clearFile()
{
    m_filePath.clear();
    m_ui.Image1->setPixmap(m_ui.Image2->pixmap());
}

void frmMMSFinal::chooseFile()
{
    const QString path = m_ctx.prompt->openFileName(
        QString(), QString(),
        QStringLiteral("Gif Resim Dosyaları (*.gif);;Jpg Resim Dosyaları (*.jpg);;3GP Video Dosyaları (*.3gp)"));
    if (path.isEmpty()) {
        clearFile();
        return;
    }
    // The extension of the file name itself, dot included; a name without one is refused.
    const QString extension = MmsClient::mmsFileName(path).mid(3);
    QPixmap picture;
    QString why;
    if (extension == u".3gp") {
        // A video is not read here, but it is sent whole: only a regular file.
        why = ChosenFile::refusal(path);
        if (why.isEmpty())
            picture = m_ui.Image3->pixmap();
    } else if (!extension.isEmpty()) {
        const ShownPicture shown = ShownPicture::readFor(m_ui.Image1, path);
        picture = shown.pixmap();
        why = shown.error;
    }
    if (picture.isNull()) {
        clearFile();
        m_ctx.prompt->message(why.isEmpty() ? FileError : why, Uyari, Prompt::Icon::Critical);
        return;
    }
    m_ui.Image1->setPixmap(picture);
    m_filePath = path;
}

void frmMMSFinal::preview()
{
    if (m_filePath.isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Önce Dosya Seçmelisiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    QPointer<frmMMSFinal> self(this);
    m_preview(this, m_ui.txtMMSSubject->toPlainText(), m_filePath);
    // Closing the preview brings the screen back to the front: credit and
    // originators are fetched again.
    if (!WindowLife::leaving(self))
        LoadUserInfo();
}

void frmMMSFinal::openGallery()
{
    QUrl gallery = m_ctx.provider->productSiteUrl;
    gallery.setPath(QStringLiteral("/MMSGaleri/"));
    m_ctx.shell->openUrl(gallery);
}

void frmMMSFinal::cancel()
{
    m_ctx.state->CancelRequested = true;
    frmBekle::closeShared();
    if (!m_ctx.navigator)
        return;
    PageNavigator *nav = m_ctx.navigator;
    nav->DetachForm();
    nav->AttachForm(QStringLiteral("frmBrowser"));
}

void frmMMSFinal::send()
{
    if (m_busy)
        return;
    Prompt &prompt = *m_ctx.prompt;
    if (m_filePath.isEmpty()) {
        prompt.message(QStringLiteral("Önce Bir Dosya Seçiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    if (m_list.okCount() == 0) {
        prompt.message(QStringLiteral("MMS göndermek için Turkcell numarası bulunamadı"), Uyari,
                       Prompt::Icon::Information);
        return;
    }
    // Unticked, the MMS goes now: the pickers would hold the moment the screen was opened.
    const QDateTime sendAt = m_ui.Check1->isChecked()
        ? QDateTime(m_ui.DTPicker1->date(), m_ui.DTPicker2->time())
        : now();

    // The send leaves its trace before the request goes (see SendTrace); MMS packets
    // are listed by the service, so no GidenMesaj row goes with it.
    // It is written off the GUI thread; while Pellora holds data.mdb nothing goes
    // out and the box says it is busy.
    // The screen may go meanwhile (and while the request is out): what follows
    // needs none of it.
    QPointer<frmMMSFinal> self(this);
    HeldPackageIds *const heldIds = m_ctx.heldIds;
    QString error;
    std::optional<SendTrace::Send> traced;
    const QString subject =
        RecordText(XmlCarriableText(m_ui.txtMMSSubject->toPlainText()), SentMessageLog::BodyLength);
    const qint64 count = m_list.okCount();
    const QDateTime moment = now();
    const PageWrite::Result begun = PageWrite::run(
        prompt,
        [&](const QSqlDatabase &db, QString *failure) {
            traced = SendTrace(db).begin(QStringLiteral("MMS"), subject, count, moment, false, failure);
            return traced.has_value();
        },
        Uyari);
    if (WindowLife::leaving(self)) {
        // Gone before anything went out: no trace says this MMS may have gone.
        if (traced && Db::OpenDatabase(&error)
            && !SendTrace(Db::DbConnection(), SendTrace::TextoriaTable, heldIds)
                    .settle(*traced, SendOutcome::Refused, QString(), &error))
            qWarning("MMS send trace cannot be settled: %s", qPrintable(error));
        return;
    }
    if (!traced) {
        if (begun.outcome != PageWrite::Outcome::Busy)
            prompt.message(QStringLiteral("MMS gönderilmedi: gönderim kaydı veri tabanına yazılamadı.\r\n") + begun.error,
                           Uyari, Prompt::Icon::Critical);
        return;
    }
    m_busy = true;
    MmsOutcome o;
    bool stopped = false;
    {
        StoppableWait wait(*m_ctx.state, this, false, StoppableWait::Box::WhenSlow);
        wait.setStep(QStringLiteral("MMS gönderiliyor..."));
        stopped = !wait.runExchange([&] {
            o = MmsService::client(m_ctx).SendMMS(m_ui.Combo1->currentText(), m_ui.txtMMSSubject->toPlainText(),
                                                  m_list.recipients(), m_filePath, sendAt);
        });
    }
    const SendOutcome outcome = o.sendOutcome();
    if (Db::OpenDatabase(&error) && !SendTrace(Db::DbConnection(), SendTrace::TextoriaTable, heldIds).settle(*traced, outcome, QString(), &error))
        qWarning("MMS send trace cannot be settled: %s", qPrintable(error));
    const QString unknown = QStringLiteral("MMS gönderiminin sonucu alınamadı. Tekrar göndermeden önce MMS Raporları "
                                           "sayfasından kontrol ediniz.");
    if (WindowLife::leaving(self)) {
        // Stopped by a click on another page once it may have gone: said all the same.
        if (stopped && outcome == SendOutcome::Unknown && !OffThread::ending())
            prompt.message(StoppableWait::stoppedText(unknown), Uyari, Prompt::Icon::Warning);
        return;
    }
    m_busy = false;

    if (outcome == SendOutcome::Unknown) {
        // The request may have reached the service: never reported as not sent.
        showNet();
        prompt.message(stopped ? StoppableWait::stoppedText(unknown) : unknown, Uyari, Prompt::Icon::Warning);
        return;
    }
    if (stopped && outcome == SendOutcome::Refused && o.delivery == MmsOutcome::Delivery::NeverLeft) {
        // Stopped before the request left: nothing went, the screen stays for another try.
        prompt.message(StoppableWait::stoppedText(QStringLiteral("MMS gönderilmedi.")), Uyari,
                       Prompt::Icon::Information);
        return;
    }
    if (outcome == SendOutcome::Refused && SendOutcomes::isHttpRefusal(o.httpStatus)) {
        prompt.message(SendOutcomes::httpRefusalText(o.httpStatus, o.httpReason), Uyari, Prompt::Icon::Critical);
        return;
    }
    using Kind = MmsOutcome::Kind;
    switch (o.kind) {
    case Kind::FileTooLarge:
        prompt.message(TooLarge, Uyari, Prompt::Icon::Critical);
        return;
    case Kind::FileUnreadable:
    case Kind::NoExtension:
        prompt.message(QStringLiteral("Seçilen dosya okunamadı. Lütfen dosyayı tekrar seçiniz."), Uyari,
                       Prompt::Icon::Critical);
        return;
    case Kind::Unreadable:
    case Kind::Failed:
        showNet();
        return;
    case Kind::Status:
        break;
    }
    if (o.isStatus(u"00")) {
        AppContext &ctx = m_ctx;
        prompt.message(QStringLiteral("MMS Başarı İle Gönderildi"), Uyari, Prompt::Icon::Information);
        if (WindowLife::leaving(self) || !ctx.navigator)
            return;
        ctx.navigator->DetachForm();
        ctx.navigator->AttachForm(QStringLiteral("frmMMSREport"));
    } else if (o.isStatus(u"01") || o.isStatus(u"02")) {
        MmsService::openWebClientMmsPage(m_ctx);
    } else if (o.isStatus(u"10")) {
        prompt.message(TooLarge, Uyari, Prompt::Icon::Critical);
    } else {
        prompt.message(QStringLiteral("MMS Gönderilemedi"), Uyari, Prompt::Icon::Critical);
        if (!WindowLife::leaving(self))
            showNet();
    }
}

void frmMMSFinal::tickClock()
{
    m_ui.Label2->setText(displayDateTime(now()));
}

// The fill API.

void frmMMSFinal::beginFill(const FillKind &kind, qint32 waitBoxTotal)
{
    m_fillGuard = std::make_unique<InputGuard>(this);
    m_ctx.state->SendTypeLabel = kind.sendType;
    m_holdsFile = kind.holdsFileButton;
    if (m_holdsFile)
        m_ui.TavXpButton3->setEnabled(false);
    bindGrid(false);
    m_ui.Label4->setText(FillingCaption);
    m_ui.Frame1->show();
    m_ui.Frame1->raise();
    m_ui.lblAtlanan->hide();
    m_refused = 0;
    m_waitBox = waitBoxTotal >= 0;
    // The first yield comes after the first interval: the overlay paints then.
    m_sinceYield.start();
    if (m_waitBox) {
        // The box counts the numbers with a "Vazgeç" (Escape, another page does
        // the same): a stopped fill leaves no list. Events run while it shows,
        // and another page asked for then may take this screen away: nothing
        // of it is touched after, and the caller asks WindowLife::leaving().
        AppState *state = m_ctx.state;
        QPointer<frmMMSFinal> self(this);
        auto wait = std::make_unique<StoppableWait>(*state, window(), true);
        state->ProgressTotal = waitBoxTotal;
        state->ProgressDone = 0;
        if (self)
            m_fillWait = std::move(wait);
    }
}

void frmMMSFinal::countProgress()
{
    if (m_waitBox)
        ++m_ctx.state->ProgressDone;
}

bool frmMMSFinal::yieldIfDue()
{
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < m_yieldMs)
        return true;
    QPointer<frmMMSFinal> self(this);
    QCoreApplication::processEvents();
    if (WindowLife::leaving(self))
        return false;
    if (m_fillWait && m_fillWait->stopped()) {
        failFill(StoppedCaption);
        return false;
    }
    m_sinceYield.restart();
    return true;
}

bool frmMMSFinal::addNumber(const QString &gsmNo)
{
    if (!m_list.add(gsmNo))
        ++m_refused;
    countProgress();
    return yieldIfDue();
}

bool frmMMSFinal::skipNumber()
{
    countProgress();
    return yieldIfDue();
}

void frmMMSFinal::endFill(const QString &description, int leftOut)
{
    if (m_fillWait && m_fillWait->stopped()) {
        // Stopped before a yield heard it (a fill shorter than one interval):
        // what the user asked for still holds.
        failFill(StoppedCaption);
        return;
    }
    m_waitBox = false;
    m_ui.txtMMSSubject->setPlainText(description);
    m_ui.Text2->setText(QString::number(m_list.okCount()));
    m_ui.Text3->setText(QString::number(2 * m_list.okCount()));
    if (m_holdsFile)
        m_ui.TavXpButton3->setEnabled(true);
    bindGrid(true);
    grid1ayar();
    m_ui.Frame1->hide();
    const int n = leftOut + m_refused;
    m_ui.lblAtlanan->setText(QStringLiteral("Listeye alınmayan kayıt sayısı : %1 (geçerli bir cep telefonu numarası "
                                            "içermiyor)")
                                 .arg(n));
    m_ui.lblAtlanan->setVisible(n > 0);
    closeFillWait();
}

void frmMMSFinal::closeFillWait()
{
    // Last: the box's and the guard's going run events, which may take this
    // screen away (another page asked for meanwhile).
    QPointer<frmMMSFinal> self(this);
    m_fillWait.reset();
    if (self)
        m_fillGuard.reset();
}

bool frmMMSFinal::runInFill(const QPointer<frmMMSFinal> &screen, const OffThread::Runner::Work &work)
{
    if (WindowLife::leaving(screen) || !screen->m_fillWait)
        return false;
    // Held here while it runs: another page asked for meanwhile may take the
    // screen away, and the wait must outlive its own run.
    std::unique_ptr<StoppableWait> wait = std::move(screen->m_fillWait);
    const bool done = wait->run(work);
    if (WindowLife::leaving(screen))
        return false;
    screen->m_fillWait = std::move(wait);
    if (!done)
        screen->failFill(StoppedCaption);
    return done;
}

void frmMMSFinal::failFill(const QString &caption)
{
    m_list.clear(); // what came before the failure is no list to send
    m_waitBox = false;
    m_ui.Label4->setText(caption);
    m_ui.Frame1->show();
    m_ui.TavXpButton3->setEnabled(true);
    closeFillWait();
}
