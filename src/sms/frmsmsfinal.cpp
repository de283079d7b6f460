/*
 * Runs the result screen that each send page hands its list to, and then sends that list. A page
 * attaches the screen with attachNew, opens a fill with beginFill (which locks input, unbinds the
 * grid and can show the shared wait box), fills m_list directly or through makeListOffThread, and
 * closes the fill with endFill or failFill. endFill shows the list, its left-out count and its
 * message kind, then asks the gateway for credit and originators while Combo1 is still empty.
 * sendList confirms the send and checks credit, originator and list. It then builds the package
 * off the GUI thread, writes a send trace, posts through a stoppable wait, settles the trace with
 * the outcome, and either stays or moves to the report page. m_busy keeps the account step and the
 * send from overlapping, and a one-second timer keeps the clock label current.
 */
#include "sms/frmsmsfinal.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sendtrace.h"
#include "core/db/sentmessagelog.h"
#include "core/net/accountreply.h"
#include "core/net/gateway.h"
#include "core/net/gatewayprotocol.h"
#include "core/net/providersettings.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "ui/pagewrite.h"
#include "core/text/cleantext.h"
#include "core/text/recordtext.h"
#include "core/text/sharedprocs.h"
#include "sms/messagelistmodel.h"
#include "sms/schedulerule.h"
#include "sms/sendreply.h"
#include "sms/smspackage.h"
#include "ui/gridcolumns.h"
#include "ui/inputguard.h"
#include "ui/offthread.h"
#include "ui/stoppablewait.h"
#include "ui/waitbox.h"
#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTimer>

#include <limits>

namespace {
// The caption of the warning boxes on this screen.
const QString Uyari = QStringLiteral("Uyarı");

// The account request and the post both take their provider settings from here.
const ProviderSettings &settingsOf(const AppContext &ctx)
{
    return *ctx.provider;
}
} // namespace

frmSMSfinal::frmSMSfinal(AppContext &ctx, QWidget *parent) : Page(Name, QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    // The model shows m_list; every change to the list is followed by reload, as in bindGrid and
    // removeCurrent.
    m_model = new MessageListModel(m_list, this);
    m_ui.DataGrid1->verticalHeader()->setDefaultSectionSize(20);
    // Ticks once a second after load starts it, refreshing Label2 through tickClock.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &frmSMSfinal::tickClock);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmSMSfinal::sendList);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmSMSfinal::cancelList);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmSMSfinal::removeCurrent);
    connect(m_ui.DTPicker1, &QDateEdit::dateChanged, this, &frmSMSfinal::onDateChanged);
    connect(m_ui.DTPicker2, &QTimeEdit::timeChanged, this, &frmSMSfinal::onTimeChanged);
    // The grid is bound from the start, showing the empty list.
    bindGrid(true);
}

frmSMSfinal::~frmSMSfinal()
{
    // A fill that never ended (the page went away) must not leave the window locked.
    m_fillGuard.reset();
}

frmSMSfinal *frmSMSfinal::attachNew(AppContext &ctx)
{
    // Without a navigator there is no screen, and callers get null through WindowLife::leaving.
    if (!ctx.navigator)
        return nullptr;
    // The calling page is detached first; the cast gives null if the attached page is not this
    // screen.
    ctx.navigator->DetachForm();
    ctx.navigator->AttachForm(Name);
    return qobject_cast<frmSMSfinal *>(ctx.navigator->attachedPage());
}

QDateTime frmSMSfinal::now() const
{
    // When the context has a clock, every time this screen shows or compares comes from it.
    return m_ctx.clock ? m_ctx.clock->now() : QDateTime::currentDateTime();
}

void frmSMSfinal::load()
{
    m_ui.Label7->clear();
    // CancelRequested is false while the screen is loaded; unload and cancelList set it.
    m_ctx.state->CancelRequested = false;
    // Rows left from an earlier send are dropped before the next page fills the list.
    m_list.clear();
    m_model->reload();
    grid1ayar();
    m_timer->start();
    const QDateTime t = now();
    // The blockers keep these two settings from reaching onDateChanged and onTimeChanged, which
    // could change Check1.
    const QSignalBlocker b1(m_ui.DTPicker1), b2(m_ui.DTPicker2);
    m_ui.DTPicker1->setDate(t.date());
    m_ui.DTPicker2->setTime(t.time());
    tickClock();
}

void frmSMSfinal::unload()
{
    m_ctx.state->CancelRequested = true;
    m_timer->stop();
    m_fillGuard.reset();
}

void frmSMSfinal::activate()
{
    runAccountSteps();
}

void frmSMSfinal::grid1ayar()
{
    // Widths are set only when a model is bound: 1200 / 15 gives 80 pixels and 6500 / 15 gives 433
    // with integer division.
    if (m_ui.DataGrid1->model()) {
        GridColumns::setNumberColumnWidth(m_ui.DataGrid1, 0, 1200 / 15);
        m_ui.DataGrid1->setColumnWidth(1, 6500 / 15);
    }
}

void frmSMSfinal::bindGrid(bool bound)
{
    // The grid is unbound during fills and the send, so the view does not follow m_list while it
    // changes.
    if (!bound) {
        m_ui.DataGrid1->setModel(nullptr);
        return;
    }
    // Reloaded before it is set, so the view starts from the list as it is now, with the first row
    // current when there is one.
    m_model->reload();
    m_ui.DataGrid1->setModel(m_model);
    if (!m_list.isEmpty())
        m_ui.DataGrid1->setCurrentIndex(m_model->index(0, 0));
}

void frmSMSfinal::beginFill(const QString &sendType, const QString &caption, qint32 waitBoxTotal)
{
    // The guard holds input until endFill, failFill, unload or the destructor releases it.
    m_fillGuard = std::make_unique<InputGuard>(this);
    // sendList later copies this label into the send trace.
    m_ctx.state->SendTypeLabel = sendType;
    m_ui.TavXpButton3->setEnabled(false);
    bindGrid(false);
    m_ui.Label4->setText(caption);
    m_ui.Frame1->show();
    m_ui.Frame1->raise();
    // Reset for each fill; endFill sets the page's real count.
    m_skippedByPage = 0;
    // With a total of 0 or less there is no wait box and no reservation. A total of 5000 over 200
    // rows already held reserves room for 5200.
    if (waitBoxTotal > 0) {
        // The rows to come, room made once rather than the list moved as it grows.
        m_list.reserve(m_list.size() + waitBoxTotal);
        m_ctx.state->ProgressTotal = waitBoxTotal;
        m_ctx.state->ProgressDone = 0;
        // endFill and failFill close this shared box.
        frmBekle::showShared(*m_ctx.state, true, window());
    }
}

void frmSMSfinal::addToSMS(const QString &GsmNo, const QString &Mesaj)
{
    // m_list decides whether the row is taken; the rows it refuses are counted by leftOut, which
    // showLeftOut adds in.
    m_list.addToSMS(GsmNo, Mesaj);
}

void frmSMSfinal::endFill(int skippedByPage)
{
    // The box is closed and the list shown before the input guard goes; the account steps run
    // last, with the list visible.
    m_skippedByPage = skippedByPage;
    frmBekle::closeShared();
    m_ui.Text2->setText(QString::number(m_list.size()));
    m_ui.TavXpButton3->setEnabled(true);
    bindGrid(true);
    grid1ayar();
    m_ui.Frame1->hide();
    showLeftOut();
    m_fillGuard.reset();
    runAccountSteps();
}

// Takes over the list built off the thread, then ends like any other fill.
void frmSMSfinal::endFill(MessageList &&list, int skippedByPage)
{
    m_list = std::move(list);
    endFill(skippedByPage);
}

bool frmSMSfinal::makeListOffThread(const QPointer<frmSMSfinal> &screen, qint32 total, const ListMaker &make,
                                    MessageList &list)
{
    // A null or leaving screen gets nothing done and false.
    if (WindowLife::leaving(screen))
        return false;
    bool done = false;
    {
        // The wait is scoped so its box is gone before the screen is checked again; the screen may
        // have left while the job ran.
        StoppableWait wait(*screen->m_ctx.state, screen, true);
        done = wait.run([&](OffThread::Job &job) { make(job, list); }, total);
    }
    if (WindowLife::leaving(screen))
        return false;
    // On a stop, StoppedCaption is shown and input released; false tells the caller to stop too.
    if (!done)
        screen->failFill(StoppedCaption);
    return done;
}

void frmSMSfinal::failFill(const QString &caption)
{
    // Unlike endFill, the grid stays unbound and Frame1 stays up with the caption, so the screen
    // shows the failure instead of a partial list.
    frmBekle::closeShared();
    m_ui.Label4->setText(caption);
    m_ui.Frame1->show();
    m_fillGuard.reset();
}

void frmSMSfinal::showLeftOut()
{
    // Rows the page skipped plus rows the list refused: 3 and 2 show the label with 5, and 0 hides
    // it.
    const int n = m_skippedByPage + m_list.leftOut();
    m_ui.lblAtlanan->setVisible(n > 0);
    m_ui.lblAtlanan->setText(QStringLiteral("Listeye alınmayan kayıt sayısı : %1 (numarası veya mesajı boş ya da "
                                            "hatalı, ya da mesajı 1000 karakterden uzun)")
                                 .arg(n));
}

void frmSMSfinal::ShowMessageKind()
{
    QString text;
    QString colour = QStringLiteral("blue");
    // Kind 0 is all normal, 1 is all long (ConcatSMS), and any other value is a mix, shown in red;
    // Text3 is rewritten each time with the list's required credit.
    switch (m_list.MessageKind()) {
    case 0:
        text = QStringLiteral("Mesaj listesi 160 karakter ve altı normal SMS lerden oluşmaktadır. Her mesaj 1 SMS "
                              "değerindedir.");
        break;
    case 1:
        text = QStringLiteral("Mesaj listesi 160 karakter üzeri SMS lerden oluşmaktadır. ConcatSMS desteği "
                              "kullanılacaktır.");
        break;
    default:
        text = QStringLiteral("Mesaj listesi içinde 160 karakter üstü ve altı mesajlar bulumaktadır. Mesajların ilk "
                              "160 karakterlik kısmı normal SMS olarak gönderilebilir.");
        colour = QStringLiteral("red");
        break;
    }
    m_ui.Label7->setText(text);
    m_ui.Label7->setStyleSheet(QStringLiteral("color: %1").arg(colour));
    m_ui.Text3->setText(QString::number(m_list.requiredCredit()));
}

void frmSMSfinal::runAccountSteps()
{
    // Nothing is done while an account step or a send is running.
    if (m_busy)
        return;
    QPointer<frmSMSfinal> self(this);
    // The grid is disabled during the steps and enabled again at the end of every path that stays
    // on the screen.
    m_ui.DataGrid1->setEnabled(false);
    ShowMessageKind();
    // Lets the kind label paint before the blocking request; the screen can leave meanwhile, hence
    // the check.
    QCoreApplication::processEvents();
    if (WindowLife::leaving(self))
        return;
    // The account is asked only while Combo1 is empty, so once originators are in, later calls
    // from activate or endFill skip the request.
    if (m_ui.Combo1->count() == 0) {
        m_busy = true;
        QString reply;
        // whole is false when the user stopped the exchange.
        const bool whole = StoppableWait::exchangeStep(*m_ctx.state, this, AccountInfoReply::stepText(), [&] {
            reply = Gateway(settingsOf(m_ctx), *m_ctx.buffers)
                        .getinfo(m_ctx.state->gatewayUserName(), m_ctx.state->VantrelPassword);
        });
        if (WindowLife::leaving(self))
            return;
        // m_busy is touched only after the screen is known to still exist.
        m_busy = false;
        // A stopped step is asked again when the list is sent.
        m_accountStopped = !whole;
        // On a stop or an unusable reply, lblNet says so and Text1 and Combo1 are left unfilled.
        if (!whole || !isUsableAccountReply(reply)) {
            StoppableWait::tellOn(m_ui.lblNet, !whole, AccountInfoReply::notTakenText());
        } else {
            m_ui.lblNet->hide();
            const AccountInfoReply info = AccountInfoReply::parse(reply);
            m_ui.Text1->setText(info.creditText);
            m_ui.Combo1->addItems(info.originators);
        }
        // The first originator becomes current.
        if (m_ui.Combo1->count() > 0)
            m_ui.Combo1->setCurrentIndex(0);
    }
    // Enabled on every path: a refused account request leaves a list the user
    // can still look at and trim.
    m_ui.DataGrid1->setEnabled(true);
}

void frmSMSfinal::removeCurrent()
{
    const QModelIndex current = m_ui.DataGrid1->currentIndex();
    // With no current row nothing is removed.
    if (!current.isValid())
        return;
    const int row = current.row();
    m_list.removeAt(row);
    m_model->reload();
    if (!m_list.isEmpty())
        m_ui.DataGrid1->setCurrentIndex(m_model->index(qMin<int>(row, int(m_list.size()) - 1), 0));
    m_ui.Text2->setText(QString::number(m_list.size()));
    // Kind and required credit are worked out again for the shorter list.
    ShowMessageKind();
}

void frmSMSfinal::cancelList()
{
    // The cancel flag is set before the box closes and the screen leaves for the browser page.
    m_ctx.state->CancelRequested = true;
    frmBekle::closeShared();
    leaveFor(QStringLiteral("frmBrowser"));
}

void frmSMSfinal::leaveFor(const QString &pageName)
{
    // Without a navigator the screen stays.
    if (!m_ctx.navigator)
        return;
    m_ctx.navigator->DetachForm();
    m_ctx.navigator->AttachForm(pageName);
}

void frmSMSfinal::failUnexpectedly()
{
    // Puts the screen back to the bound list under a failure caption.
    m_ui.Label4->setText(QStringLiteral("Mesajınız gönderilemedi..."));
    m_ctx.prompt->message(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), Uyari,
                          Prompt::Icon::Critical);
    bindGrid(true);
    grid1ayar();
    m_ui.Frame1->hide();
}

void frmSMSfinal::sendList()
{
    // A click while an account step or a send is running is ignored.
    if (m_busy)
        return;
    // An account step stopped earlier is run again first; if it is stopped again, nothing is sent.
    if (m_accountStopped) {
        const QPointer<frmSMSfinal> self(this);
        runAccountSteps();
        if (WindowLife::leaving(self) || m_accountStopped)
            return;
    }
    m_busy = true;
    // Holds every command of the screen for the whole send.
    const InputGuard guard(this);
    Prompt &prompt = *m_ctx.prompt;
    AppState &state = *m_ctx.state;
    const qint16 kind = m_list.MessageKind();
    const QString kindText = kind == 1 ? QStringLiteral("ConcatSMS") : QStringLiteral("NormalSMS");
    // m_busy is cleared on every return, but only while the screen still exists, since it may be
    // gone by then.
    const auto done = qScopeGuard([this, self = QPointer<frmSMSfinal>(this)] {
        if (self)
            m_busy = false;
    });

    // A mixed list needs a Yes first; No leaves for the browser page.
    if (kind == 2) {
        const QString mixed = SendReply::boxText(
            {QStringLiteral("Göndermek istediğiniz mesajlardan bazılarının 160 karakterden fazla bazılarının 160 "
                            "karakterden az olduğu tespit edildi."),
             QStringLiteral("Bu mesajların ilk 160 karakterlik kısımları GSM numaralarına normalSMS olarak "
                            "gönderilecek."),
             QStringLiteral("Devam etmek için Evet butonuna, mesaj gönderimini iptal etmek için Hayır butonuna "
                            "basınız.")});
        if (prompt.message(mixed, QStringLiteral("Textoria"), Prompt::Icon::Question, Prompt::Buttons::YesNo)
            != Prompt::Answer::Yes) {
            leaveFor(QStringLiteral("frmBrowser"));
            return;
        }
    }

    QStringList confirm = {QStringLiteral("Toplam Kayıt : ") + m_ui.Text2->text(),
                           QStringLiteral("Mesaj Tipi :") + kindText,
                           QStringLiteral("Gerekli Kredi :") + m_ui.Text3->text()};
    // Rows the package will not carry are mentioned only when some but not all rows are affected;
    // when all are, the empty-list message below stops the send.
    const qsizetype notGoing = SmsPackage::rowsLeftOut(m_list);
    if (notGoing > 0 && notGoing < m_list.size())
        confirm << QStringLiteral("Numarası veya mesajı boş ya da numarası virgül içeren %1 kayıt "
                                  "gönderilmeyecek.")
                       .arg(notGoing);
    const bool scheduled = m_ui.Check1->isChecked();
    if (scheduled)
        confirm << m_ui.DTPicker1->date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" saat ")
                + m_ui.DTPicker2->time().toString(QStringLiteral("HH:mm"))
                + QStringLiteral(" de gönderilecektir. Devam etmek istiyor musunuz?");
    else
        confirm << QStringLiteral("Devam etmek istiyor musunuz?");
    if (prompt.message(SendReply::boxText(confirm), QStringLiteral("Mesaj Gönderim Onayı"), Prompt::Icon::Question,
                       Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;

    // The cancel flag is cleared only after the user has confirmed.
    state.CancelRequested = false;
    bool remainingOk = false, requiredOk = false;
    // Credit and required credit are read back from the labels; text that is not a number ends in
    // failUnexpectedly. With 1500 remaining and 1800 required, the not-enough-credit box shows.
    const qint64 remaining = m_ui.Text1->text().trimmed().toLongLong(&remainingOk);
    const qint64 required = m_ui.Text3->text().trimmed().toLongLong(&requiredOk);
    if (!remainingOk || !requiredOk) {
        failUnexpectedly();
        return;
    }
    if (remaining < required) {
        prompt.message(QStringLiteral("SMS Göndermek İçin Yeterli Krediniz Yok"), Uyari, Prompt::Icon::Information);
        return;
    }
    if (m_ui.Combo1->currentText().isEmpty()) {
        prompt.message(QStringLiteral("SMS Göndermek İçin Gönderen Bölümünü Seçmelisiniz"), Uyari,
                       Prompt::Icon::Information);
        m_ui.Combo1->setFocus();
        return;
    }
    // Also stops when every row would be left out of the package.
    if (m_list.isEmpty() || notGoing == m_list.size()) {
        prompt.message(QStringLiteral("Gönderilecek Mesaj Listesi Boş !"), Uyari, Prompt::Icon::Information);
        return;
    }

    const QModelIndex current = m_ui.DataGrid1->currentIndex();
    SmsPackage::Request request;
    request.userName = state.gatewayUserName();
    request.password = state.VantrelPassword;
    request.originator = m_ui.Combo1->currentText();
    request.sDate = scheduled ? SmsPackage::scheduleText(m_ui.DTPicker1->date(), m_ui.DTPicker2->time()) : QString();
    request.kind = kind;
    // The current row, or row 0, is passed to the package as its reference row.
    request.referenceRow = current.isValid() ? current.row() : 0;
    // The grid is unbound and the frame painted before the build starts.
    bindGrid(false);
    m_ui.Label4->setText(QStringLiteral("Mesaj paketi oluşturuluyor..."));
    m_ui.Frame1->show();
    m_ui.Frame1->raise();
    QCoreApplication::processEvents();

    QByteArray body;
    const QPointer<frmSMSfinal> self(this);
    bool buildStopped = false;
    const auto package = buildOffThread(request, &body, &buildStopped);
    if (WindowLife::leaving(self))
        return; // nothing went out and nothing was recorded
    if (!package) {
        // Stopped ("Vazgeç", Escape, another page, or the program's end stopped
        // the build with every other job): nothing partial goes out, nothing
        // was recorded, and nothing failed.
        if (buildStopped) {
            bindGrid(true);
            grid1ayar();
            m_ui.Frame1->hide();
            prompt.message(SendReply::boxText(SendReply::stoppedLines(false)), Uyari, Prompt::Icon::Information);
        } else {
            // No package and no stop means the build failed.
            failUnexpectedly();
        }
        return;
    }
    m_ui.Label4->setText(QStringLiteral("Mesajınız gönderiliyor..."));
    // The send leaves its trace before the request goes: a run killed meanwhile
    // still tells the next one that this package may have gone out.
    // It is written off the GUI thread; while Pellora holds data.mdb nothing goes
    // out and the box says it is busy.
    QString error;
    // If the database does not open, no trace is written, begun stays Failed and error holds the
    // reason.
    std::optional<SendTrace> trace;
    std::optional<SendTrace::Send> traced;
    auto begun = PageWrite::Outcome::Failed;
    if (Db::OpenDatabase(&error)) {
        trace.emplace(Db::DbConnection(), SendTrace::TextoriaTable, m_ctx.heldIds);
        // Row 0 exists because the empty list returned above; its message is made XML-carriable
        // and cut to BodyLength.
        const QString body = QStringLiteral("İlk Kayıt :")
                             + RecordText(XmlCarriableText(m_list.at(0).Mesaj), SentMessageLog::BodyLength);
        const QDateTime moment = now();
        // The write takes copies: the screen may go while it waits for the lock.
        const QString sendType = state.SendTypeLabel;
        const qint64 count = package->rowsTakingPart;
        // traced is set only when begin succeeds on the connection PageWrite gives.
        const PageWrite::Result result = PageWrite::run(
            prompt,
            [&traced, &sendType, &body, count, &moment](const QSqlDatabase &db, QString *failure) {
                traced = SendTrace(db).begin(sendType, body, count, moment, true, failure);
                return traced.has_value();
            },
            Uyari);
        begun = result.outcome;
        error = result.error;
    }
    if (WindowLife::leaving(self)) {
        // The screen went while the trace was written: nothing goes out, and
        // no trace says this package may have gone.
        if (traced && !trace->settle(*traced, SendOutcome::Refused, QString(), &error))
            qWarning("send trace cannot be settled: %s", qPrintable(error));
        return;
    }
    // Without a trace nothing is posted. A Busy outcome has already told the user, so only other
    // failures show the not-traced box.
    if (!traced) {
        m_ui.Label4->setText(QStringLiteral("Mesajınız gönderilemedi."));
        if (begun != PageWrite::Outcome::Busy)
            prompt.message(SendReply::boxText(SendReply::notTracedLines(error)), Uyari, Prompt::Icon::Critical);
        bindGrid(true);
        grid1ayar();
        m_ui.Frame1->hide();
        return;
    }
    const ProviderSettings &settings = settingsOf(m_ctx);
    GatewayProtocol::SendResult sent;
    {
        // A stop once the request may have left is told as a lost answer:
        // the trace stays, the outcome unknown, nothing sent again.
        StoppableWait wait(state, this, false, StoppableWait::Box::WhenSlow);
        wait.setStep(m_ui.Label4->text());
        // Posts the body built by buildOffThread.
        wait.runExchange([&] { PostToGateway(settings, body, &sent); });
    }
    const QString &reply = sent.reply;

    // The trace is settled with the raw outcome and the package id in the reply. If an accepted
    // send cannot be settled, the lines change: a held trace gives a warning with the package id,
    // otherwise a critical not-logged message.
    const SendReply::Outcome outcome = SendReply::resultScreenOutcome(sent);
    QStringList lines = outcome.lines;
    Prompt::Icon icon = outcome.icon;
    const bool settled = trace->settle(*traced, sent.outcome, GatewayProtocol::packageIdFromReply(reply), &error);
    if (outcome.kind == SendReply::Kind::Accepted && !settled) {
        lines = trace->held() ? SendReply::heldLines(GatewayProtocol::packageIdFromReply(reply))
                              : SendReply::notLoggedLines();
        icon = trace->held() ? Prompt::Icon::Warning : Prompt::Icon::Critical;
    }
    if (WindowLife::leaving(self)) {
        // A click on another page stopped the wait and went there: the outcome
        // is still said (it may have gone), and that page stays.
        prompt.message(SendReply::boxText(lines), Uyari, icon);
        return;
    }
    m_ui.Label4->setText(outcome.caption);
    prompt.message(SendReply::boxText(lines), Uyari, icon);
    // The list is shown again when the send was accepted or the screen stays; otherwise it leaves
    // for the report page.
    if (outcome.kind == SendReply::Kind::Accepted || !outcome.toReportPage) {
        bindGrid(true);
        grid1ayar();
        m_ui.Frame1->hide();
    }
    if (outcome.toReportPage)
        leaveFor(QStringLiteral("frmSMSReport"));
}

std::optional<SmsPackage::Package> frmSMSfinal::buildOffThread(SmsPackage::Request request, QByteArray *body,
                                                              bool *stopped)
{
    // A long list becomes its package on a thread of its own: the window repaints
    // and the wait box counts the rows meanwhile. The list stays as it is (the
    // input guard holds every command of the screen).
    std::optional<SmsPackage::Package> package;
    // The build's row counter is passed as rowsWritten, so the box counts rows as they are
    // written; the total is clamped to qint32.
    StoppableWait wait(*m_ctx.state, this, true);
    wait.setStep(QStringLiteral("Mesaj paketi oluşturuluyor..."));
    const bool whole = wait.run(
        [&](OffThread::Job &job) {
            request.rowsWritten = job.progressCounter();
            package = SmsPackage::buildForPosting(m_list, request, [&job] { return job.stopped(); }, body);
        },
        qint32(std::min<qsizetype>(m_list.size(), std::numeric_limits<qint32>::max())));
    *stopped = !whole;
    if (!whole)
        package.reset();
    return package;
}

void frmSMSfinal::tickClock()
{
    m_ui.Label2->setText(displayDateTime(now()));
}

void frmSMSfinal::onDateChanged()
{
    // ScheduleRule sets Check1 from the picked date, today's date and the box's current state.
    m_ui.Check1->setChecked(ScheduleRule::afterDateChange(m_ui.DTPicker1->date(), now().date(), m_ui.Check1->isChecked()));
}

void frmSMSfinal::onTimeChanged()
{
    const QDateTime t = now();
    // A time change counts only when the picked date is today; on any other date Check1 is left
    // alone.
    if (m_ui.DTPicker1->date() != t.date())
        return;
    m_ui.Check1->setChecked(ScheduleRule::afterTimeChange(m_ui.DTPicker2->time(), t.time(), m_ui.Check1->isChecked()));
}
