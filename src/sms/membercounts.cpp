/*
 * Counts the members of groups, either at once on the caller's connection or on a runner thread
 * through a side connection. Each count is stored in m_counts and announced by counted. start()
 * picks the path from membershipsAtMost. On the thread path, each count is posted back through
 * job.post so that take() runs on this thread; the thread then posts the final ok and error for
 * the runner's finished handler to emit. waitFor() blocks until its groups are counted; take()
 * ends that wait early, and the finished handler, stop() and the destructor end it through
 * endWait().
 */
#include "sms/membercounts.h"

#include "core/db/sideconnection.h"
#include "sms/recipientlists.h"
#include "ui/stoppablewait.h"

#include <QEventLoop>
#include <QThread>

MemberCounts::MemberCounts(QObject *parent) : QObject(parent)
{
    connect(&m_runner, &OffThread::Runner::finished, this, [this] {
        endWait();
        emit finished(m_ok, m_error);
    });
}

MemberCounts::~MemberCounts()
{
    stop();
}

void MemberCounts::start(const QSqlDatabase &db, const QString &path, const QList<qint64> &groups)
{
    // The earlier count is stopped first, so nothing from it reaches the counts cleared next.
    stop();
    m_counts.clear();
    QString error;
    const auto few = Recipients::membershipsAtMost(db, CountAtOnceUpTo, &error);
    // With few memberships, or no groups at all, every count is made here and finished is emitted
    // before start returns. At the limit of 20000, a file of 20000 memberships is counted here and
    // one of 20001 goes to the thread.
    if (few.value_or(false) || groups.isEmpty()) {
        for (qint64 id : groups) {
            const auto n = Recipients::memberCount(db, id, &error);
            if (!n) {
                emit finished(false, error);
                return;
            }
            take(id, *n);
        }
        emit finished(true, QString());
        return;
    }
    // KisiGrup could not be read, so the count fails without a thread.
    if (!few) {
        emit finished(false, error);
        return;
    }
    // Reset before the thread starts; its last post overwrites them.
    m_ok = true;
    m_error.clear();
    m_runner.start([this, path, groups](OffThread::Job &job) {
        QString error;
        bool ok = false;
        {
            const Db::SideConnection side(path, QStringLiteral("member-counts"), job.sideStop());
            ok = side.isOpen();
            error = side.error();
            // Ends at the first failed read, leaving its message in error, or once the job is
            // stopped.
            for (qsizetype i = 0; ok && i < groups.size() && !job.stopped(); ++i) {
                const qint64 id = groups.at(i);
                const auto n = Recipients::memberCount(side.db(), id, &error);
                ok = n.has_value();
                if (ok)
                    job.post([this, id, n = *n] { take(id, n); });
            }
        }
        job.post([this, ok, error] {
            m_ok = ok;
            m_error = error;
        });
    });
}

void MemberCounts::stop()
{
    m_runner.stop();
    endWait();
}

void MemberCounts::endWait()
{
    if (m_waiting)
        m_waiting->quit();
    m_waitOver = true;
}

void MemberCounts::take(qint64 group, int members)
{
    m_counts.insert(group, members);
    emit counted(group, members);
    if (m_inWait && hasAll(m_waitingFor))
        endWait();
}

bool MemberCounts::hasAll(const QList<qint64> &groups) const
{
    for (qint64 id : groups) {
        if (!m_counts.contains(id))
            return false;
    }
    return true;
}

bool MemberCounts::waitFor(const QList<qint64> &groups, AppState *state, QWidget *page)
{
    // Nothing to wait for when no count runs, all counts are in, or a wait is already under way,
    // since waits do not nest.
    if (!running() || hasAll(groups) || m_inWait)
        return hasAll(groups);
    m_inWait = true;
    m_waitingFor = groups;
    m_waitOver = false;
    bool stopped = false;
    if (state && page) {
        // The counts come to this thread; the box's work only waits for the last.
        StoppableWait wait(*state, page, false);
        stopped = !wait.run([this](OffThread::Job &job) {
            // Polls every 5 ms; m_waitOver is atomic because this job reads it while endWait
            // writes it.
            while (!m_waitOver && !job.stopped())
                QThread::msleep(5);
        });
    } else {
        QEventLoop loop;
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
    }
    m_inWait = false;
    m_waitingFor.clear();
    return !stopped && hasAll(groups);
}
