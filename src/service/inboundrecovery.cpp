#include "service/inboundrecovery.h"

#include "core/db/sqlutil.h"
#include "service/servicejournal.h"

#include <QStringList>

namespace {
const QStringList StateNames{QStringLiteral("settled"), QStringLiteral("asking"), QStringLiteral("lost"),
                             QStringLiteral("ended")};

QString timeText(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QStringLiteral("-");
}

QDateTime timeOf(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

QDateTime later(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid())
        return b;
    return b.isValid() && b > a ? b : a;
}
} // namespace

std::optional<InboundRecovery> InboundRecovery::load(const QSqlDatabase &db, const QString &account, QString *error)
{
    InboundRecovery r(db, account);
    const auto row = Sql::scalar(db, QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND ref = ? "
                                                    "ORDER BY id DESC LIMIT 1"),
                                 {ServiceJournal::InboundRecovery, account}, error);
    if (!row)
        return std::nullopt;
    if (row->isValid() && r.decode(row->toString()))
        return r;
    // None yet: a poll the version before left unsettled was lost, from a time it
    // did not keep by the service's clock.
    const auto asking = Sql::scalar(db, QStringLiteral("SELECT 1 FROM PelloraJournal WHERE kind = ? AND ref = ? AND "
                                                       "state = 'asking' LIMIT 1"),
                                    {ServiceJournal::InboundPollBefore, account}, error);
    if (!asking)
        return std::nullopt;
    if (asking->isValid())
        r.m_state = State::Lost;
    return r;
}

bool InboundRecovery::save(QString *error) const
{
    // The new row first, then the older ones go: a kill or a failed write between
    // the two (outside a caller's transaction each is on its own) leaves the newest
    // state readable, never none, which would read as settled and lose a lost poll.
    const QDateTime now = QDateTime::currentDateTime();
    if (!ServiceJournal(m_db).add(ServiceJournal::InboundRecovery, m_account, now.date(), encode(), now, error))
        return false;
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind IN (?, ?, ?, ?) AND ref = ? AND id < ?"),
                     {ServiceJournal::InboundRecovery, ServiceJournal::InboundPollBefore,
                      ServiceJournal::InboundNewestBefore, ServiceJournal::InboundRecoveryTryBefore, m_account,
                      Sql::lastInsertId(m_db)},
                     error);
}

QString InboundRecovery::encode() const
{
    return QStringList{StateNames.at(int(m_state)), timeText(m_wholeAt), timeText(m_from), timeText(m_to),
                       QString::number(m_tries), QString::number(m_offsetSecs)}
        .join(QLatin1Char(' '));
}

bool InboundRecovery::decode(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(' '));
    bool triesOk = false, offsetOk = false;
    if (f.size() != 6 || !StateNames.contains(f.at(0)))
        return false;
    const int tries = f.at(4).toInt(&triesOk);
    const qint64 offset = f.at(5).toLongLong(&offsetOk);
    if (!triesOk || !offsetOk)
        return false;
    m_state = State(StateNames.indexOf(f.at(0)));
    m_wholeAt = timeOf(f.at(1));
    m_from = timeOf(f.at(2));
    m_to = timeOf(f.at(3));
    m_tries = tries;
    m_offsetSecs = offset;
    return true;
}

InboundRecovery::Window InboundRecovery::window() const
{
    return {m_from.isValid() ? m_from.addSecs(-MarginSecs) : QDateTime(),
            m_to.isValid() ? m_to.addSecs(MarginSecs) : QDateTime()};
}

void InboundRecovery::measure(const QDateTime &pcNow, const QDateTime &serviceNow)
{
    m_offsetSecs = pcNow.secsTo(serviceNow.toLocalTime());
}

void InboundRecovery::on(Event event, const QDateTime &at)
{
    switch (m_state) {
    case State::Settled:
        if (event == Event::PollLeaves) {
            m_state = State::Asking;
            m_to = at;
        }
        return;
    case State::Asking:
        switch (event) {
        case Event::PollLeaves:
            m_to = at;
            return;
        case Event::PollNeverLeft:
            m_state = State::Settled;
            m_to = {};
            return;
        case Event::PollWhole:
            m_state = State::Settled;
            m_wholeAt = later(m_wholeAt, at);
            m_to = {};
            return;
        case Event::PollLost:
            m_state = State::Lost;
            m_from = m_wholeAt;
            m_to = later(m_to, at);
            m_tries = 0;
            return;
        case Event::ReadListStored:
        case Event::ReadListUnreadable:
            return;
        }
        return;
    case State::Lost:
        switch (event) {
        case Event::PollLeaves:
        case Event::PollWhole:
        case Event::PollLost:
            // Any poll since may have read more: the span reaches it (a whole one only
            // widens it, and what is stored is never stored again).
            m_to = later(m_to, at);
            return;
        case Event::PollNeverLeft:
            return;
        case Event::ReadListStored:
            // Everything the service dated up to the last poll is stored.
            m_state = State::Settled;
            m_wholeAt = later(m_wholeAt, m_to.isValid() ? m_to : at);
            m_from = m_to = {};
            m_tries = 0;
            return;
        case Event::ReadListUnreadable:
            if (++m_tries >= RecoveryTries)
                m_state = State::Ended;
            return;
        }
        return;
    case State::Ended:
        if (event == Event::PollWhole) {
            m_state = State::Settled;
            m_wholeAt = later(m_wholeAt, at);
            m_from = m_to = {};
            m_tries = 0;
        }
        return;
    }
}
