/*
 * An empty text from LoadClientConfig means success; otherwise the failure is kept in
 * PendingErrorText before the box shows it.
 */
#include "ui/configreload.h"

#include "core/appstate.h"
#include "core/db/clientconfig.h"
#include "core/platform/prompt.h"

void ReloadClientConfig(AppState &state, Prompt &prompt, SecretStore &secrets)
{
    const QString failure = LoadClientConfig(state, secrets);
    if (failure.isEmpty())
        return;
    state.PendingErrorText = failure;
    prompt.message(failure, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
}
