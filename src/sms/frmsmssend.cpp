/*
 * Quick-send page: the user adds up to ten-digit numbers to a list, writes one text, and sends it
 * to every listed number as one gateway request. Activation loads the account's credit and
 * originators once; a failed load is retried on later activations. Send confirms the credit
 * needed, checks the text, originator and credit, fills the gateway basket, records a send trace
 * before the request goes, then settles the trace and reports the outcome. Only an accepted or
 * unknown outcome clears the list and the text. m_busy keeps a send and the account request from
 * running into each other.
 */
#include "sms/frmsmssend.h"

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
#include "core/text/cleantext.h"
#include "core/text/recordtext.h"
#include "core/text/sharedprocs.h"
#include "core/text/smscounter.h"
#include "sms/sendreply.h"
#include "ui/sendingnotice.h"
#include "sms/smslinkbar.h"
#include "ui/appcontext.h"
#include "ui/inputguard.h"
#include "ui/pagestates.h"
#include "ui/stoppablewait.h"
#include "ui/windowlife.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QRegularExpressionValidator>

namespace {
// Box title and texts shared by several branches below.
const QString Uyari = QStringLiteral("Uyarı");
const QString Unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
const QString SendingText = QStringLiteral("Mesajınız gönderiliyor...");
} // namespace

frmSMSSend::frmSMSSend(AppContext &ctx, QWidget *parent) : Page(Name, QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_bar = new SmsLinkBar(ctx, Name, this);
    // Digits only, ten at most: typed or pasted.
    m_ui.Text1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_ui.Text1));
    // The text is limited to 612 characters with Label1 as its counter; each length change
    // recomputes m_parts, the SMS count per number that send multiplies by the number count.
    m_ui.Text2->setLimit(612);
    m_ui.Text2->setCounterLabel(m_ui.Label1);
    connect(m_ui.Text2, &MessageTextBox::lengthChanged, this,
            [this](int length) { m_parts = qint16(SmsCount::of(length).parts); });
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmSMSSend::addNumber);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmSMSSend::removeNumber);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmSMSSend::send);
    m_parts = 0; // the counter has not run for a change yet
}

// Exact text match over the list, used to reject duplicates in addNumber and to skip a preset that
// is already listed in activate.
bool frmSMSSend::listHolds(const QString &number) const
{
    for (int i = 0; i < m_ui.List1->count(); ++i) {
        if (m_ui.List1->item(i)->text() == number)
            return true;
    }
    return false;
}

void frmSMSSend::message(const QString &text, Prompt::Icon icon)
{
    m_ctx.prompt->message(text, Uyari, icon);
}

bool frmSMSSend::eventFilter(QObject *watched, QEvent *event)
{
    // Only the top-level window's activation counts, and only when this page is shown and is not
    // itself that window.
    if (event->type() == QEvent::WindowActivate && watched == window() && watched != this && isVisible()) {
        // After the activation event, not inside it: the request blocks.
        QTimer::singleShot(0, this, [this] { activate(); });
    }
    return Page::eventFilter(watched, event);
}

// Returns at once while an account request or a send runs, so an activation in the middle of
// either starts nothing.
void frmSMSSend::activate()
{
    if (m_busy)
        return;
    // Every later activation comes with the window's: a request that failed is
    // tried again, a preset number the user took out comes back.
    if (window() != this && !m_watchingWindow) {
        window()->installEventFilter(this);
        m_watchingWindow = true;
    }
    QPointer<frmSMSSend> self(this);
    // Pending events run here and may close the page, so the guarded pointer is checked before any
    // member is touched.
    QCoreApplication::processEvents();
    if (WindowLife::leaving(self))
        return;
    // The preset number comes from the shared page states; it is added only once, and focus then
    // goes to the text instead of the number box.
    const QString preset = m_ctx.pages ? m_ctx.pages->frmSMSSend.prmgsmno : QString();
    if (!preset.isEmpty() && !listHolds(preset)) {
        m_ui.List1->addItem(preset);
        m_ui.Text2->setFocus();
    } else {
        m_ui.Text1->setFocus();
    }
    // A filled originator list means the account information is in, so no request is made; after a
    // failed request the list stays empty and the next activation asks again.
    if (m_ui.Combo1->count() > 0)
        return;
    m_busy = true;
    const ProviderSettings &settings = *m_ctx.provider;
    QString reply;
    // The getinfo request runs under a stoppable wait; whole is false when the exchange did not
    // run to its end.
    const bool whole = StoppableWait::exchangeStep(*m_ctx.state, this, AccountInfoReply::stepText(), [&] {
        reply = Gateway(settings, *m_ctx.buffers).getinfo(m_ctx.state->gatewayUserName(), m_ctx.state->VantrelPassword);
    });
    // When the page is leaving, nothing more of it is touched, not even m_busy.
    if (WindowLife::leaving(self))
        return;
    m_busy = false;
    // lblNet is given notTakenText, told whether the exchange was cut short; an unusable reply
    // leaves credit and originators empty.
    if (!whole || !isUsableAccountReply(reply)) {
        // Stays for this page's life, or until a later activation gets through.
        StoppableWait::tellOn(m_ui.lblNet, !whole, AccountInfoReply::notTakenText());
    } else {
        const AccountInfoReply info = AccountInfoReply::parse(reply);
        m_ui.Text3->setText(info.creditText);
        m_ui.Combo1->addItems(info.originators);
        if (m_ui.Combo1->count() > 0)
            m_ui.lblNet->hide(); // a request that failed before came through now
    }
    if (m_ui.Combo1->count() > 0)
        m_ui.Combo1->setCurrentIndex(0);
}

// Clearing the preset keeps it from being added again when the page is opened next time.
void frmSMSSend::unload()
{
    if (m_ctx.pages)
        m_ctx.pages->frmSMSSend.prmgsmno.clear();
}

void frmSMSSend::addNumber()
{
    const QString number = m_ui.Text1->text();
    // An empty result from CheckGsmNo marks the number as invalid; the box keeps the text so it
    // can be corrected.
    if (CheckGsmNo(number).isEmpty()) {
        message(QStringLiteral("Girmiş Olduğunuz GSMNo Hatalı"), Prompt::Icon::Information);
        m_ui.Text1->setFocus();
        return;
    }
    if (listHolds(number)) {
        message(QStringLiteral("Bu Numara Listede Mevcut"), Prompt::Icon::Information);
        return;
    }
    // On success the box is emptied and refocused for the next number.
    m_ui.List1->addItem(number);
    m_ui.Text1->clear();
    m_ui.Text1->setFocus();
}

void frmSMSSend::removeNumber()
{
    const int row = m_ui.List1->currentRow();
    // Only a current item that is also selected is removed; takeItem gives up ownership, hence the
    // delete.
    if (row >= 0 && m_ui.List1->currentItem() && m_ui.List1->currentItem()->isSelected())
        delete m_ui.List1->takeItem(row);
}

void frmSMSSend::send()
{
    // The guard blocks input for the whole send and the scope guard resets m_busy on every return
    // below.
    if (m_busy)
        return;
    m_busy = true;
    const InputGuard guard(this);
    const auto done = qScopeGuard([this] { m_busy = false; });
    Prompt &prompt = *m_ctx.prompt;
    AppState &state = *m_ctx.state;

    const int count = m_ui.List1->count();
    if (count == 0) {
        message(QStringLiteral("Lütfen mesaj gönderilecek GSM numaralarını belirtiniz."), Prompt::Icon::Information);
        m_ui.Text1->setFocus();
        return;
    }
    // Example: 250 numbers at 3 parts each need 750 credits.
    const qint64 required = qint64(count) * m_parts; // no 16-bit overflow for long lists
    const QString confirm = SendReply::boxText({QStringLiteral("Toplam Numara Sayısı :") + QString::number(count),
                                                QStringLiteral("Mesaj Uzunluğu : ") + QString::number(m_parts)
                                                    + QStringLiteral(" SMS"),
                                                QStringLiteral("Gerekli Kredi :") + QString::number(required),
                                                QStringLiteral("Devam etmek istiyor musunuz?")});
    // The user confirms before the text, originator and credit checks, so a No skips them all.
    if (prompt.message(confirm, QStringLiteral("Hızlı SMS Gönder"), Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return;
    const QString typed = m_ui.Text2->text();
    if (typed.isEmpty()) {
        message(QStringLiteral("Mesaj Boş Geçilemez"), Prompt::Icon::Information);
        m_ui.Text2->setFocus();
        return;
    }
    if (m_ui.Combo1->currentText().isEmpty()) {
        message(QStringLiteral("SMS Göndermek İçin Gönderen Bölümünü Seçmelisiniz"), Prompt::Icon::Information);
        m_ui.Combo1->setFocus();
        return;
    }
    bool ok = false;
    // The credit is read back from Text3 as activate filled it; a value that is not a number, such
    // as an empty box after a failed account request, ends the send as unexpected.
    const qint64 credit = m_ui.Text3->text().trimmed().toLongLong(&ok);
    if (!ok) {
        message(Unexpected, Prompt::Icon::Critical);
        return;
    }
    if (credit < required) {
        message(QStringLiteral("SMS Göndermek İçin Yeterli Krediniz Yok"), Prompt::Icon::Information);
        return;
    }

    const ProviderSettings &settings = *m_ctx.provider;
    Gateway gateway(settings, *m_ctx.buffers);
    // The text is cleaned once and added to the basket for each number in list order; the first
    // failing add ends the send.
    const QString cleaned = CleanMessageText(typed);
    for (int i = 0; i < count; ++i) {
        if (!gateway.addtosmsbasket(cleaned, m_ui.List1->item(i)->text())) {
            message(Unexpected, Prompt::Icon::Critical);
            return;
        }
    }
    // The send leaves its trace before the request goes (see SendTrace).
    const QDateTime when = m_ctx.clock ? m_ctx.clock->now() : QDateTime::currentDateTime();
    QString error;
    std::optional<SendTrace> trace;
    std::optional<SendTrace::Send> traced;
    // Without a database or a begun trace nothing is sent, and the box lists the error.
    if (Db::OpenDatabase(&error)) {
        trace.emplace(Db::DbConnection(), SendTrace::TextoriaTable, m_ctx.heldIds);
        traced = trace->begin(QStringLiteral("Hızlı SMS Gönder"),
                              RecordText(XmlCarriableText(typed), SentMessageLog::BodyLength), count, when, true, &error);
    }
    if (!traced) {
        message(SendReply::boxText(SendReply::notTracedLines(error)), Prompt::Icon::Critical);
        return;
    }
    GatewayProtocol::SendResult sent;
    {
        // The page says that the request is out until its reply is in.
        const SendingNotice notice(this, SendingText);
        // The notice and the wait live only in this block, so both are gone before the result is
        // shown.
        StoppableWait wait(state, this, false, StoppableWait::Box::WhenSlow);
        wait.setStep(SendingText);
        wait.runExchange([&] {
            sent = gateway.send(state.gatewayUserName(), state.VantrelPassword, m_ui.Combo1->currentText(), QString());
        });
    }
    // The basket is emptied whatever the outcome.
    gateway.clearsmsbasket();
    const QString &reply = sent.reply;
    // The trace is settled with the outcome and the package id taken from the reply; a failed
    // settle picks the Accepted message below.
    const bool settled = trace->settle(*traced, sent.outcome, GatewayProtocol::packageIdFromReply(reply), &error);
    // Only Accepted and Unknown break out to clear the list and the text; every other kind returns
    // and leaves them for another try.
    switch (SendReply::classify(sent)) {
    case SendReply::Kind::Accepted:
        if (settled)
            message(QStringLiteral("Mesaj Başarı İle Gönderildi."), Prompt::Icon::Information);
        else if (trace->held())
            message(SendReply::boxText(SendReply::heldLines(GatewayProtocol::packageIdFromReply(reply))),
                    Prompt::Icon::Warning);
        else
            message(SendReply::boxText(SendReply::notLoggedLines()), Prompt::Icon::Critical);
        break;
    case SendReply::Kind::Unknown:
        // It may have gone: the list and the text go, so that one press does not send it twice.
        message(SendReply::boxText(sent.stopped ? SendReply::stoppedLines(true) : SendReply::unknownLines()),
                Prompt::Icon::Warning);
        break;
    case SendReply::Kind::Stopped:
        // Stopped before it left: the numbers and the text stay for another try.
        message(SendReply::boxText(SendReply::stoppedLines(false)), Prompt::Icon::Information);
        return;
    case SendReply::Kind::HttpRefused:
        // Turned away unread: the numbers and the text stay for another try.
        message(SendOutcomes::httpRefusalText(sent.httpStatus, sent.httpReason), Prompt::Icon::Critical);
        return;
    case SendReply::Kind::Proxy:
        message(SendReply::boxText({QStringLiteral("SMS Merkezine İlgili Bilgiler Gönderilemiyor"),
                                    QStringLiteral("Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları "
                                                   "Yapmalısınız")}),
                Prompt::Icon::Critical);
        return;
    case SendReply::Kind::NoConnection:
        // A certificate failure is reported on its own; otherwise sent.built tells a missing
        // connection apart from a request that was never built.
        if (!sent.certificateFailure.isEmpty()) {
            message(SendReply::boxText({QStringLiteral("Mesaj Gönderilemedi."), sent.certificateFailure}),
                    Prompt::Icon::Critical);
            return;
        }
        message(sent.built ? SendReply::boxText({QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz."),
                                                 QStringLiteral("İnternete Bağlı Olmadan SMS Gönderemezsiniz")})
                           : Unexpected,
                sent.built ? Prompt::Icon::Information : Prompt::Icon::Critical);
        return;
    default:
        // Nothing went out: the numbers and the text stay for another try.
        message(SendReply::boxText({QStringLiteral("Mesaj Gönderilemedi."),
                                    QStringLiteral("Kullanıcı Adı veya Parolanız Hatalı Olabilir."),
                                    QStringLiteral("SMS Krediniz Bitmiş Olabilir.")}),
                Prompt::Icon::Critical);
        return;
    }
    m_ui.List1->clear();
    m_ui.Text2->clear();
}
