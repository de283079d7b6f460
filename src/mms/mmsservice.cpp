/*
 * Builds service clients from the stored login, and switches the app to the browser page at the
 * provider's web MMS address for that login.
 */
#include "mms/mmsservice.h"

#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "ui/appcontext.h"
#include "ui/pagestates.h"

namespace MmsService {

MmsClient client(const AppContext &ctx)
{
    const AppState &s = *ctx.state;
    return MmsClient(*ctx.provider,
                     {s.VantrelUserName, s.VantrelCompany, s.VantrelPassword});
}

void openWebClientMmsPage(AppContext &ctx)
{
    const ProviderSettings &settings = *ctx.provider;
    const QUrl page = settings.webClientMmsPage(ctx.state->VantrelCompany, ctx.state->VantrelUserName);
    // The current page is detached before the browser page is given its URL and then attached.
    ctx.navigator->DetachForm();
    ctx.pages->frmBrowser.StrUrl = page.toString(QUrl::FullyEncoded);
    ctx.navigator->AttachForm(QStringLiteral("frmBrowser"));
}

} // namespace MmsService
