#include "shell/lostfilenotice.h"

#include "core/db/database.h"

void LostFileNotice::sayUnsaid()
{
    if (m_unsaid.isEmpty())
        return;
    const QString reason = std::exchange(m_unsaid, QString());
    m_shown.message(Db::lostFileMessage(reason), QStringLiteral("Uyarı"), Icon::Critical, Buttons::Ok);
}

Prompt::Answer LostFileNotice::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    // Cleared before the box is shown: the notice's own timer may come due
    // while this box waits for the user.
    if (!m_unsaid.isEmpty() && text.contains(m_unsaid))
        m_unsaid.clear();
    return m_shown.message(text, title, icon, buttons);
}
