#include "shell/loginflow.h"

#include "core/net/accountreply.h"
#include "ui/appcontext.h"
#include "core/db/clientconfig.h"
#include "core/net/configservice.h"
#include "core/db/database.h"
#include "core/net/gateway.h"
#include "core/appstate.h"
#include "shell/startup.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "ui/waitbox.h"
#include "shell/browserversion.h"
#include "ui/windowprocs.h"

#include <QCoreApplication>

namespace LoginFlow {

namespace {
const QString warning = QStringLiteral("Uyarı");

void critical(AppContext &ctx, const QString &text)
{
    ctx.prompt->message(text, warning, Prompt::Icon::Critical);
}
} // namespace

Outcome submit(AppContext &ctx, const QString &user, const QString &password, const QString &company, bool remember)
{
    // Tested exactly as typed: a blank counts as content.
    if (user.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Kullanıcı Adı Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyUserName;
    }
    if (password.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Parola Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyPassword;
    }
    if (company.isEmpty()) {
        ctx.prompt->message(QStringLiteral("Client Kodu Boş Geçilemez"), warning, Prompt::Icon::Information);
        return Outcome::EmptyCompany;
    }

    if (GetIEMajorVersion() < 6) {
        ctx.state->PendingErrorText = QStringLiteral("Mevcut Internet Explorer Versiyonunuz : ") + GetIEVersionText()
                                    + QStringLiteral("\r\nWEB Tarayıcınızı, Internet Explorer 6.0 Service Pack 1 "
                                                     "olacak şekilde güncellemeniz gerekiyor.");
    }

    const QString reply = Gateway(*ctx.provider).getinfo(user + QLatin1Char('-') + company, password);
    if (reply == QLatin1String("05") || reply == QLatin1String("04")) {
        critical(ctx, QStringLiteral("Mesaj Merkezine İlgili Bilgiler Gönderilemiyor\r\n"
                                     "Proxy Server veya Firewall Kullanıyorsanız Gerekli Ayarları Yapmalısınız"));
        return Outcome::Refused;
    }
    if (reply == QLatin1String("03") || reply == QLatin1String("01")) {
        critical(ctx, QStringLiteral("Hatalı Kullanıcı Adı veya Parola"));
        return Outcome::Refused;
    }
    // Only an account-information reply (a credit line) accepts the login: "-1",
    // a web page in any letter case, an empty reply or anything else unreadable
    // means the gateway was not really reached.
    if (!isUsableAccountReply(reply)) {
        critical(ctx, QStringLiteral("Bağlantı hatası! Lütfen internet bağlantınızı kontrol ediniz.\r\n"
                                     "İnternet Bağlantınız kapalı olabilir ya da bir güvenlik uygulaması internet "
                                     "bağlantınızı kontrol ediyor olabilir."));
        return Outcome::Refused;
    }

    const bool companyChanged = company != ctx.state->VantrelCompany;
    QString error;
    if (!SaveUserSettings(*ctx.secrets, user, password, company, remember ? QStringLiteral("1") : QStringLiteral("0"),
                          &error)) {
        critical(ctx, ctx.state->PendingErrorText);
        return Outcome::SaveFailed;
    }
    ReloadClientConfig(*ctx.state, *ctx.prompt, *ctx.secrets);
    if (companyChanged)
        SetSettings(ctx);
    return Outcome::Accepted;
}

void SetSettings(AppContext &ctx, bool withWaitBox)
{
    if (withWaitBox)
        frmBekle::showShared(*ctx.state, false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const ConfigService::Reply reply = ConfigService(*ctx.provider).ClientConfigRequest(ctx.state->VantrelCompany);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The reply is judged before the database is opened: an unreadable reply
    // gets its own message even when the database would fail too.
    const QString text = reply.delivered ? reply.text : QString();
    QString error;
    ClientConfig::BrandingResult result = ClientConfig::BrandingResult::Failed;
    if (Branding::parse(text, nullptr) == Branding::Outcome::Unreadable)
        result = ClientConfig::BrandingResult::Unreadable;
    else if (Db::OpenDatabase(&error))
        result = ClientConfig::applyBranding(Db::DbConnection(), text, &error);

    switch (result) {
    case ClientConfig::BrandingResult::Unreadable:
        ctx.prompt->message(QStringLiteral("Textoria İçin Gerekli Ayarlar Okunamıyor. Lütfen sistem Yöneticinize Başvurun"),
                            warning, Prompt::Icon::Information);
        break;
    case ClientConfig::BrandingResult::Failed:
        critical(ctx, QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"));
        break;
    case ClientConfig::BrandingResult::Stored:
        ReloadClientConfig(*ctx.state, *ctx.prompt, *ctx.secrets);
        break;
    }
    if (withWaitBox)
        frmBekle::closeShared();
}

} // namespace LoginFlow
