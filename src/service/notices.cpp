/*
 * Turns each message box into one timestamped line, written to stderr and appended to the notices
 * log. A yes/no box is answered Yes and any other box Ok. File, folder and input dialogs return
 * empty strings. lastMessageKept() tells whether the line reached the log, so a caller can say it
 * again later.
 */
#include "service/notices.h"

#include "core/platform/clock.h"
#include "core/platform/ownerfiles.h"
#include "core/text/sharedprocs.h"

#include <QFile>
#include <QTextStream>

Notices::Notices(const Clock &clock, QString logPath) : m_clock(clock), m_logPath(std::move(logPath))
{
}

bool Notices::kept(const Prompt &prompt)
{
    const auto *notices = dynamic_cast<const Notices *>(&prompt);
    // A prompt that is not a Notices shows its box, so it counts as kept.
    return !notices || notices->lastMessageKept();
}

QString Notices::line(const QDateTime &moment, const QString &title, const QString &text)
{
    QString oneLine = text;
    // "\r\n" is replaced first, so one line break becomes one space, not two.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return DateTimeText(moment) + QLatin1String(" [") + title + QLatin1String("] ") + oneLine;
}

Prompt::Answer Notices::message(const QString &text, const QString &title, Icon, Buttons buttons)
{
    const QString entry = line(m_clock.now(), title, text);
    QTextStream(stderr) << entry << Qt::endl;
    QFile file(m_logPath);
    // It names senders and their numbers: its owner's alone, also when an older
    // version made it readable to others.
    m_lastKept = false;
    if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        OwnerFiles::tighten(m_logPath);
        const QByteArray bytes = entry.toUtf8() + '\n';
        // A short write or a failed flush also counts as not kept.
        m_lastKept = file.write(bytes) == bytes.size() && file.flush();
    }
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    default:
        return Answer::Ok;
    }
}

QString Notices::openFileName(const QString &, const QString &, const QString &)
{
    return {};
}

QString Notices::saveFileName(const QString &, const QString &, const QString &)
{
    return {};
}

QString Notices::existingFolder(const QString &, const QString &)
{
    return {};
}

QString Notices::inputText(const QString &, const QString &, const QString &, bool)
{
    return {};
}
