#include "sms/membercounts.h"

#include "core/db/sideconnection.h"
#include "sms/recipientlists.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

MemberCounts::MemberCounts(QObject *parent) : QObject(parent) {}

MemberCounts::~MemberCounts()
{
    stop();
}

void MemberCounts::start(const QSqlDatabase &db, const QString &path, const QList<qint64> &groups)
{
    stop();
    m_counts.clear();
    const int generation = ++m_generation;
    QString error;
    const auto few = Recipients::membershipsAtMost(db, CountAtOnceUpTo, &error);
    if (few.value_or(false) || groups.isEmpty()) {
        for (qint64 id : groups) {
            const auto n = Recipients::memberCount(db, id, &error);
            if (!n) {
                emit finished(false, error);
                return;
            }
            take(generation, id, *n);
        }
        emit finished(true, QString());
        return;
    }
    if (!few) {
        emit finished(false, error);
        return;
    }
    auto stop = std::make_shared<Db::SideStop>();
    m_stop = stop;
    m_thread.reset(QThread::create([this, generation, path, groups, stop] {
        const auto stopped = [] { return QThread::currentThread()->isInterruptionRequested(); };
        QString error;
        bool ok = false;
        {
            const Db::SideConnection side(path, QStringLiteral("member-counts"), stop);
            ok = side.isOpen();
            error = side.error();
            for (qsizetype i = 0; ok && i < groups.size() && !stopped(); ++i) {
                const qint64 id = groups.at(i);
                const auto n = Recipients::memberCount(side.db(), id, &error);
                ok = n.has_value();
                if (ok) {
                    QMetaObject::invokeMethod(
                        this, [this, generation, id, n = *n] { take(generation, id, n); }, Qt::QueuedConnection);
                }
            }
        }
        if (stopped())
            return;
        // This object outlives the thread (stop() waits for it): the call
        // reaches it, or is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, generation, ok, error] { end(generation, ok, error); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void MemberCounts::stop()
{
    ++m_generation; // what an older count has posted meanwhile is dropped
    if (m_thread) {
        m_thread->requestInterruption();
        m_stop->stop();
        m_thread->wait();
        m_thread.reset();
        m_stop.reset();
    }
    if (m_waiting)
        m_waiting->quit();
}

void MemberCounts::take(int generation, qint64 group, int members)
{
    if (generation != m_generation)
        return;
    m_counts.insert(group, members);
    emit counted(group, members);
    if (m_waiting && hasAll(m_waitingFor))
        m_waiting->quit();
}

void MemberCounts::end(int generation, bool ok, const QString &error)
{
    if (generation != m_generation)
        return;
    if (m_thread)
        m_thread->wait();
    m_thread.reset();
    m_stop.reset();
    if (m_waiting)
        m_waiting->quit();
    emit finished(ok, error);
}

bool MemberCounts::hasAll(const QList<qint64> &groups) const
{
    for (qint64 id : groups) {
        if (!m_counts.contains(id))
            return false;
    }
    return true;
}

bool MemberCounts::waitFor(const QList<qint64> &groups)
{
    if (!running() || hasAll(groups) || m_waiting)
        return hasAll(groups);
    QEventLoop loop;
    m_waiting = &loop;
    m_waitingFor = groups;
    loop.exec();
    m_waiting = nullptr;
    m_waitingFor.clear();
    return hasAll(groups);
}
