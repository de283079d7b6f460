#include "ui/brandingfetch.h"

#include "core/appstate.h"
#include "core/db/clientconfig.h"
#include "ui/configreload.h"
#include "core/db/database.h"
#include "core/net/configservice.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/waitbox.h"

#include <QCoreApplication>

void SetSettings(AppContext &ctx, bool withWaitBox)
{
    const QString warning = QStringLiteral("Uyarı");
    if (withWaitBox)
        frmBekle::showShared(*ctx.state, false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const ConfigService::Reply reply = ConfigService(*ctx.provider).ClientConfigRequest(ctx.state->VantrelCompany);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // A request that got no answer at all failed in the sending, which is the
    // undefined error, not an unreadable reply. A reply is judged before the
    // database is opened: an unreadable one gets its own message even when the
    // database would fail too.
    QString error;
    ClientConfig::BrandingResult result = ClientConfig::BrandingResult::Failed;
    if (!reply.delivered)
        result = ClientConfig::BrandingResult::Failed;
    else if (Branding::parse(reply.text, nullptr) == Branding::Outcome::Unreadable)
        result = ClientConfig::BrandingResult::Unreadable;
    else if (Db::OpenDatabase(&error))
        result = ClientConfig::applyBranding(Db::DbConnection(), reply.text, &error);

    switch (result) {
    case ClientConfig::BrandingResult::Unreadable:
        ctx.prompt->message(QStringLiteral("Textoria İçin Gerekli Ayarlar Okunamıyor. Lütfen sistem Yöneticinize Başvurun"),
                            warning, Prompt::Icon::Information);
        break;
    case ClientConfig::BrandingResult::Failed:
        ctx.prompt->message(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), warning,
                            Prompt::Icon::Critical);
        break;
    case ClientConfig::BrandingResult::Stored:
        ReloadClientConfig(*ctx.state, *ctx.prompt, *ctx.secrets);
        break;
    }
    if (withWaitBox)
        frmBekle::closeShared();
}
