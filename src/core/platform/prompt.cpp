/*
 * Implements ScriptedPrompt for tests: each call first records a Shown entry, then answers from
 * the queue for its kind, or gives the default answer when that queue is empty. Messages take from
 * the answer queue, the open, save and folder dialogs share one path queue in call order, and
 * input boxes take from the text queue.
 */
#include "core/platform/prompt.h"

Prompt::Answer ScriptedPrompt::message(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    shown.append({QStringLiteral("message"), text, title, icon, buttons});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? Answer::Yes : Answer::Ok;
}

QString ScriptedPrompt::openFileName(const QString &title, const QString &folder, const QString &filter)
{
    // Folder and filter are joined with '|' into one text, so a test can check both through
    // texts().
    shown.append({QStringLiteral("open"), folder + QLatin1Char('|') + filter, title});
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString ScriptedPrompt::saveFileName(const QString &title, const QString &suggested, const QString &filter)
{
    shown.append({QStringLiteral("save"), suggested + QLatin1Char('|') + filter, title});
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString ScriptedPrompt::existingFolder(const QString &title, const QString &folder)
{
    shown.append({QStringLiteral("folder"), folder, title});
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString ScriptedPrompt::inputText(const QString &text, const QString &title, const QString &defaultText, bool masked)
{
    // A masked box has no default: a secret is never pre-filled, not even in a record.
    shown.append({masked ? QStringLiteral("password") : QStringLiteral("input"),
                  masked ? text : text + QLatin1Char('|') + defaultText, title});
    return m_texts.isEmpty() ? QString() : m_texts.takeFirst();
}

QStringList ScriptedPrompt::texts() const
{
    // Only the text of each entry, in the order the boxes were shown.
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}
