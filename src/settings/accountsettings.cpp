/*
 * Validates the account tab's three entries, checks the login with the gateway, stores it and
 * reloads the client configuration, showing every outcome as a box. Control runs in one pass:
 * emptiness checks, the gateway exchange (stoppable under a wait when a page is given), the reply
 * judgement, the store, then the reload. Any refusal or failure returns before anything later
 * runs. AppState carries the stored password in and the RestartPending flag out.
 */
#include "settings/accountsettings.h"

#include "core/appstate.h"
#include "core/db/clientconfig.h"
#include "ui/configreload.h"
#include "core/net/accountreply.h"
#include "core/net/gateway.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/brandingfetch.h"
#include "ui/stoppablewait.h"

namespace AccountSettings {

namespace {
const QString warning = QStringLiteral("Uyarı");
const QString saved = QStringLiteral("İşlem Başarı İle Kaydedildi");
const QString notSaved = QStringLiteral("Ayarlar kaydedilmedi.");
} // namespace

Outcome save(AppContext &ctx, const QString &user, const QString &typedPassword, const QString &company, bool remember,
             QWidget *page)
{
    Prompt &prompt = *ctx.prompt;
    AppState &state = *ctx.state;
    // Falls back to the stored password, so the check below fails only when both the box and the
    // stored password are empty.
    const QString password = typedPassword.isEmpty() ? state.VantrelPassword : typedPassword;
    // Only the empty text counts as empty: a blank is content.
    if (user.isEmpty()) {
        prompt.message(QStringLiteral("Kullanıcı Adı Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyUserName;
    }
    if (password.isEmpty()) {
        prompt.message(QStringLiteral("Parola Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyPassword;
    }
    if (company.isEmpty()) {
        prompt.message(QStringLiteral("Client Kodu Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyCompany;
    }

    QString reply;
    const auto check = [&] {
        // The gateway login is the user and the client code joined by a hyphen: user "ali" with
        // code "X1" sends "ali-X1".
        reply = Gateway(*ctx.provider, *ctx.buffers).getinfo(user + QLatin1Char('-') + company, password);
    };
    // Without a page the exchange runs directly and cannot be stopped.
    if (!page) {
        check();
    } else if (!StoppableWait::exchangeStep(state, page, AccountInfoReply::stepText(), check)) {
        prompt.message(StoppableWait::stoppedText(notSaved), warning, Prompt::Icon::Information);
        return Outcome::Refused;
    }
    switch (judgeAccountReply(reply)) {
    case AccountCheck::NoConnection:
        prompt.message(QStringLiteral("Lütfen İnternet Bağlantınızı Kontrol Ediniz"), warning, Prompt::Icon::Critical);
        return Outcome::Refused;
    case AccountCheck::ProxyBlocked:
        prompt.message(QStringLiteral("SMS Merkezine İlgili Bilgiler Gönderilemiyor\r\n"
                                      "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız"),
                       warning, Prompt::Icon::Critical);
        return Outcome::Refused;
    case AccountCheck::WrongLogin:
        prompt.message(QStringLiteral("Hatalı Kullanıcı Adı veya Parola"), warning, Prompt::Icon::Critical);
        return Outcome::Refused;
    case AccountCheck::Accepted:
        break;
    }

    // Cleared before the store, so it ends true only when this save changed the client code.
    state.RestartPending = false;
    QString error;
    if (!SaveUserSettings(*ctx.secrets, user, password, company,
                          remember ? QStringLiteral("1") : QStringLiteral("0"), &error)) {
        prompt.message(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), warning,
                       Prompt::Icon::Critical);
        return Outcome::Failed;
    }
    // Exact comparison: a code typed in other letter case is another dealer.
    if (state.VantrelCompany != company) {
        state.RestartPending = true;
        ReloadClientConfig(state, prompt, *ctx.secrets); // makes VantrelCompany the new code
        SetSettings(ctx, true);
    }
    // Runs on both paths, so the state reflects what was just stored even when the code is
    // unchanged.
    ReloadClientConfig(state, prompt, *ctx.secrets);

    if (!state.RestartPending) {
        prompt.message(saved, warning, Prompt::Icon::Information);
        return Outcome::Saved;
    }
    // The restart note is appended to the saved text; the page starts the restart on NewCompany.
    prompt.message(saved + QStringLiteral("\r\nBayi Değişikliği Yaptınız. Textoria Programını Tekrar Başlatmanız Gerekli"),
                   warning, Prompt::Icon::Information);
    return Outcome::NewCompany;
}

} // namespace AccountSettings
