#pragma once

#include "core/platform/prompt.h"

#include <QDateTime>
#include <QString>

class Clock;

// The service's message boxes. A program without a window cannot show one, so each
// box becomes one line in `logPath` (notices.log in the data folder, where Textoria and
// the user can read it) and on stderr, and is answered at once as if its first button was
// pressed. Dialogs for files and folders, and input boxes, are cancelled.
class Notices : public Prompt
{
public:
    Notices(const Clock &clock, QString logPath);

    QString logPath() const { return m_logPath; }

    Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    // Whether the last message reached notices.log (not when the file could not be written).
    bool lastMessageKept() const { return m_lastKept; }
    // The same for any prompt: a box always reaches its reader.
    static bool kept(const Prompt &prompt);
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &folder) override;
    QString inputText(const QString &text, const QString &title, const QString &defaultText, bool masked) override;

    // The line that message() writes: moment, title and the text on one line.
    static QString line(const QDateTime &moment, const QString &title, const QString &text);

private:
    const Clock &m_clock;
    QString m_logPath;
    bool m_lastKept = true;
};
