/*
 * Asks the configuration service whether the running client version should be updated and, if so,
 * offers to start the updater program. The returned outcome tells the caller which path was taken,
 * so it can close the window only when the updater started.
 */
#include "shell/versioncheck.h"

#include "ui/appcontext.h"
#include "core/net/configservice.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/net/providersettings.h"
#include "core/platform/shell.h"

#include <QCoreApplication>

VersionCheck::Outcome VersionCheck::run(AppContext &ctx, const QString &updaterProgram)
{
    // Pending events are handled, with user input held back, before and after the blocking
    // request, so the window repaints but takes no clicks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const ConfigService::Reply reply = ConfigService(*ctx.provider).VersionRequest(ctx.state->VantrelCompany);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // An undelivered reply counts as no update, so the user is never asked.
    if (!reply.delivered || !versionReplyAsksUpdate(reply.text, ctx.state->ClientVersion))
        return Outcome::NoUpdate;

    const auto answer = ctx.prompt->message(
        QStringLiteral("Yeni Versiyon Tespit Edildi. Otomatik Olarak Yüklemek İstiyor musunuz?"),
        QStringLiteral("Uyarı"), Prompt::Icon::Question, Prompt::Buttons::YesNo);
    if (answer != Prompt::Answer::Yes)
        return Outcome::Declined;

    if (!ctx.shell->startProgram(updaterProgram, {})) {
        ctx.prompt->message(QStringLiteral("Güncelleme programı başlatılamadı. Lütfen Sistem Yöneticinize Başvurun"),
                            QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return Outcome::UpdaterFailed;
    }
    return Outcome::UpdaterStarted;
}
