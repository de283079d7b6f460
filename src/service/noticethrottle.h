#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class Clock;
class Prompt;

// Troubles of the service's records (data.mdb locked, read-only, a full disk, or a
// write that failed otherwise) as notices, where the user looks: each kind at most
// once an hour, so a fault that lasts is not said at every tick. Kept for the run.
class NoticeThrottle
{
public:
    static constexpr qint64 QuietSecs = 3600;

    enum class Kind { Locked, ReadOnly, DiskFull, WriteFailed };

    // The kind of a database or file error, read from its text.
    static Kind kindOf(const QString &error);
    // The kind in the notice's words.
    static QString describe(Kind kind);

    // Whether a notice of `key` may be said at `now`; true marks it said.
    bool due(const QString &key, const QDateTime &now);
    // As if `key` was never said.
    void forget(const QString &key) { m_said.remove(key); }

    // "<what>: <kind> (<error>)." once an hour for the error's kind; true when said.
    bool trouble(Prompt &prompt, const Clock &clock, const QString &what, const QString &error);

private:
    QHash<QString, QDateTime> m_said;
};
