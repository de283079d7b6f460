#include "service/inboundrecovery.h"

#include "core/db/sqlutil.h"
#include "service/servicejournal.h"

#include <QDateTime>
#include <QStringList>

namespace {
const QStringList StateNames{QStringLiteral("settled"), QStringLiteral("asking"), QStringLiteral("lost"),
                             QStringLiteral("ended")};
const QString KnownWord = QStringLiteral("known");
const QString NotKnownWord = QStringLiteral("unknown");
const QString RestoredWord = QStringLiteral("restored");
// Last in a record whose known set knows messages without their dates.
const QString CurrentWord = QStringLiteral("undated");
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
    // None of this version: a poll the version before left unsettled was lost; its
    // stored messages are known by its journal rows.
    const auto before = Sql::scalar(db, QStringLiteral("SELECT max(state = 'asking') FROM PelloraJournal "
                                                       "WHERE kind IN (?, ?) AND ref = ?"),
                                    {ServiceJournal::InboundPollBefore, ServiceJournal::InboundNewestBefore, account},
                                    error);
    if (!before)
        return std::nullopt;
    if (!before->isNull()) {
        r.m_origin = Origin::Earlier;
        if (before->toInt() == 1)
            r.m_state = State::Lost;
    }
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
    return QStringList{StateNames.at(int(m_state)), QString::number(m_tries),
                       m_known ? KnownWord : (m_restored ? RestoredWord : NotKnownWord),
                       QString::number(m_historyTries), QString::number(m_generation)}
               .join(QLatin1Char(' '))
           + (m_current ? QLatin1Char(' ') + CurrentWord : QString());
}

bool InboundRecovery::decode(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(' '));
    if (f.isEmpty() || !StateNames.contains(f.at(0)))
        return false;
    bool triesOk = false;
    const bool current = f.size() == 6 && f.at(5) == CurrentWord;
    if (f.size() == 6 && !current) {
        // The version before: state, times of its date window, tries, the clocks'
        // difference. Its stored messages are known by its journal rows.
        const int tries = f.at(4).toInt(&triesOk);
        if (!triesOk)
            return false;
        m_origin = Origin::Earlier;
        m_state = State(StateNames.indexOf(f.at(0)));
        m_tries = tries;
        m_known = false;
        return true;
    }
    bool historyOk = false;
    bool generationOk = true;
    if ((f.size() != 4 && f.size() != 5 && !current) || (f.at(2) != KnownWord && f.at(2) != NotKnownWord && f.at(2) != RestoredWord))
        return false;
    const int tries = f.at(1).toInt(&triesOk);
    const int historyTries = f.at(3).toInt(&historyOk);
    const qint64 generation = f.size() >= 5 ? f.at(4).toLongLong(&generationOk) : 0;
    if (!triesOk || !historyOk || !generationOk)
        return false;
    m_generation = generation;
    m_restored = f.at(2) == RestoredWord;
    m_origin = Origin::Current;
    m_state = State(StateNames.indexOf(f.at(0)));
    m_tries = tries;
    m_known = f.at(2) == KnownWord;
    m_historyTries = historyTries;
    m_current = current;
    return true;
}

void InboundRecovery::on(Event event)
{
    switch (m_state) {
    case State::Settled:
        if (event == Event::PollLeaves)
            m_state = State::Asking;
        return;
    case State::Asking:
        switch (event) {
        case Event::PollLeaves:
        case Event::ReadListStored:
        case Event::ReadListUnreadable:
            return;
        case Event::PollNeverLeft:
        case Event::PollWhole:
            m_state = State::Settled;
            return;
        case Event::PollLost:
            m_state = State::Lost;
            m_tries = 0;
            return;
        }
        return;
    case State::Lost:
        switch (event) {
        case Event::PollLeaves:
        case Event::PollWhole:
        case Event::PollLost:
        case Event::PollNeverLeft:
            // Any poll since may have read more: the next read list holds it too.
            return;
        case Event::ReadListStored:
            m_state = State::Settled;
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
            m_tries = 0;
        }
        return;
    }
}
