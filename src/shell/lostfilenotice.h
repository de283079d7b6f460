#pragma once

#include "core/platform/prompt.h"

// Says that data.mdb went missing or was replaced under the running program,
// once, after the step that found it. A step that fails on it usually says so
// in its own box, with the same reason: the notice then stays unsaid, so that
// one failure is one box. It stands between the program's pages and the
// prompt that shows their boxes, to see what they said meanwhile.
class LostFileNotice : public Prompt
{
public:
    explicit LostFileNotice(Prompt &shown) : m_shown(shown) {}

    // Data.mdb was found missing or replaced for `reason`.
    void fileLost(const QString &reason) { m_unsaid = reason; }
    // After the step: the notice, unless a box has given its reason already.
    void sayUnsaid();

    Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override
    {
        return m_shown.openFileName(title, folder, filter);
    }
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override
    {
        return m_shown.saveFileName(title, suggested, filter);
    }
    QString existingFolder(const QString &title, const QString &folder) override
    {
        return m_shown.existingFolder(title, folder);
    }
    QString inputText(const QString &text, const QString &title, const QString &defaultText, bool masked) override
    {
        return m_shown.inputText(text, title, defaultText, masked);
    }

private:
    Prompt &m_shown;
    QString m_unsaid;
};
