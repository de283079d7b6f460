/*
 * Checks a typed login and stores it. The three fields are tested in order, and the first empty
 * one ends the call with a box and its own outcome. The full account is then asked of the gateway,
 * optionally under a stoppable wait, and the reply's verdict is mapped to a box and Refused. Only
 * an accepted reply is saved to the secret store, followed by a reload of the client config, and
 * SetSettings runs when the client code differs from the one in use.
 */
#include "shell/loginflow.h"

#include "core/net/accountreply.h"
#include "ui/appcontext.h"
#include "core/db/clientconfig.h"
#include "ui/configreload.h"
#include "core/net/gateway.h"
#include "core/appstate.h"
#include "ui/brandingfetch.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "shell/browserversion.h"
#include "ui/stoppablewait.h"
#include "ui/windowprocs.h"

namespace LoginFlow {

namespace {
// The title of every box this file shows.
const QString warning = QStringLiteral("Uyarı");

// On a failed save this is followed by a line break and the store's own error text.
const QString SaveFailedText = QStringLiteral("Giriş bilgileriniz kaydedilemedi. Lütfen Sistem Yöneticinize Başvurun");

void critical(AppContext &ctx, const QString &text)
{
    ctx.prompt->message(text, warning, Prompt::Icon::Critical);
}
} // namespace

// The sentence for a stopped login, wrapped in the wait's standard wording.
QString stoppedText()
{
    return StoppableWait::stoppedText(QStringLiteral("Giriş yapılmadı."));
}

Outcome submit(AppContext &ctx, const QString &user, const QString &password, const QString &company, bool remember,
               QWidget *dialog)
{
    // Tested exactly as typed: a blank counts as content.
    if (user.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Kullanıcı Adı Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyUserName;
    }
    // Only the first empty field is reported: with all three empty, the outcome is EmptyUserName.
    if (password.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Parola Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyPassword;
    }
    if (company.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Client Kodu Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyCompany;
    }

    // This does not stop the login. In this function the text is read only by the save-failure
    // branch below, where it replaces the default message.
    if (GetIEMajorVersion() < 6) {
        ctx.state->PendingErrorText = QStringLiteral("Mevcut Internet Explorer Versiyonunuz : ") + GetIEVersionText()
                                    + QStringLiteral("\r\nWEB Tarayıcınızı, Internet Explorer 6.0 Service Pack 1 "
                                                     "olacak şekilde güncellemeniz gerekiyor.");
    }

    Gateway gateway(*ctx.provider, *ctx.buffers);
    QString reply;
    // The account name joins user and client code with a hyphen: "u1" and "C1" give "u1-C1".
    const auto check = [&] { reply = gateway.getinfo(user + QLatin1Char('-') + company, password); };
    // With no dialog the check runs blocking and cannot be stopped.
    if (!dialog) {
        check();
    } else if (!StoppableWait::exchangeStep(*ctx.state, dialog, AccountInfoReply::stepText(), check)) {
        ctx.prompt->message(stoppedText(), warning, Prompt::Icon::Information);
        return Outcome::Refused;
    }
    // Each verdict other than Accepted shows one critical box and refuses.
    switch (judgeAccountReply(reply)) {
    case AccountCheck::ProxyBlocked:
        critical(ctx, QStringLiteral("Mesaj Merkezine İlgili Bilgiler Gönderilemiyor\r\n"
                                     "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız"));
        return Outcome::Refused;
    case AccountCheck::WrongLogin:
        critical(ctx, QStringLiteral("Hatalı Kullanıcı Adı veya Parola"));
        return Outcome::Refused;
    case AccountCheck::NoConnection:
        // A rejected certificate is reported with the gateway's own failure text instead of the
        // general connection message.
        if (gateway.lastCertificateRejected()) {
            critical(ctx, gateway.lastFailure());
            return Outcome::Refused;
        }
        critical(ctx, QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                     "İnternet Bağlantınız kapalı olabilir ya da bir güvenlik uygulaması internet "
                                     "bağlantınızı kontrol ediyor olabilir."));
        return Outcome::Refused;
    case AccountCheck::Accepted:
        break;
    }

    // Taken before the save and the config reload below, so the comparison is with the client code
    // in use before this login.
    const bool companyChanged = company != ctx.state->VantrelCompany;
    QString error;
    // "Bilgilerimi Kaydet" is stored as "1" when checked and "0" when not.
    if (!SaveUserSettings(*ctx.secrets, user, password, company, remember ? QStringLiteral("1") : QStringLiteral("0"),
                          &error)) {
        // The failure box shows the pending text; with none pending (the usual
        // case) it names what failed instead of staying empty.
        if (ctx.state->PendingErrorText.isEmpty())
            ctx.state->PendingErrorText = SaveFailedText + QStringLiteral("\r\n") + error;
        critical(ctx, ctx.state->PendingErrorText);
        return Outcome::SaveFailed;
    }
    // The state is reloaded only after a successful save, so it reflects what was just stored.
    ReloadClientConfig(*ctx.state, *ctx.prompt, *ctx.secrets);
    if (companyChanged)
        SetSettings(ctx);
    return Outcome::Accepted;
}

} // namespace LoginFlow
