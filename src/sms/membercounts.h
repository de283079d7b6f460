#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include "core/platform/offthread.h"

#include <atomic>

class QEventLoop;
class QWidget;
struct AppState;

// The member counts of groups (Recipients::memberCount), for a page that lists
// its groups at once and shows their counts as they come.
//
// A few memberships in the whole file (at most CountAtOnceUpTo, every phone book
// of everyday size) are counted at once, on the caller's connection, before
// start() returns. More are counted on a thread of its own, through a read-only
// connection of its own, one group after the other in the order given; each
// count is handed over as soon as it is in. A newer start(), stop() and the end
// of the object end a count still running at once (its statement interrupted):
// nothing more comes from it.
class MemberCounts : public QObject
{
    Q_OBJECT
public:
    static constexpr int CountAtOnceUpTo = 20000;

    explicit MemberCounts(QObject *parent = nullptr);
    ~MemberCounts() override;

    // Counts the members of `groups` in data.mdb at `path`; `db` is the caller's
    // open connection to it.
    void start(const QSqlDatabase &db, const QString &path, const QList<qint64> &groups);
    void stop();
    // A count is going on off this thread.
    bool running() const { return m_runner.running(); }
    // The counts in so far, by group id.
    const QHash<qint64, int> &counts() const { return m_counts; }
    // Every group of `groups` has its count.
    bool hasAll(const QList<qint64> &groups) const;
    // Runs the event loop until every group of `groups` has its count or the
    // count ends (done, failed or stopped); true when they all have one. With
    // `page`, the wait is one the user may stop (StoppableWait: the wait box
    // over `page` with its "Vazgeç", Escape, a click on the navigation bar):
    // false then when stopped, and the count goes on. Without, keeping the
    // user's input off meanwhile is the caller's part.
    bool waitFor(const QList<qint64> &groups, AppState *state = nullptr, QWidget *page = nullptr);

signals:
    // A group's count is in.
    void counted(qint64 group, int members);
    // The count ended by itself: every group counted, or a read failed (`error`).
    void finished(bool ok, const QString &error);

private:
    void take(qint64 group, int members);
    void endWait();

    QHash<qint64, int> m_counts;
    OffThread::Runner m_runner;
    bool m_ok = true;
    QString m_error;
    QEventLoop *m_waiting = nullptr; // waitFor()'s loop, while it runs
    QList<qint64> m_waitingFor;
    std::atomic_bool m_waitOver = false; // a stoppable waitFor() ends
    bool m_inWait = false;
};
