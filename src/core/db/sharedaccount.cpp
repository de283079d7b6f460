/*
 * Keeps, for each account, what Pellora has seen of another reader of the same account, as one
 * line of words in PelloraJournal. stateText() and fromText() turn a State into that line and
 * back. load() reads the newest row, and save() writes a new one and then drops the older ones.
 * stripText() turns a State into the warning the strip shows.
 */
#include "core/db/sharedaccount.h"

#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"

#include <QDateTime>
#include <QStringList>

namespace SharedAccount {

namespace {
const QString SeenWord = QStringLiteral("seen");
const QString UnseenWord = QStringLiteral("unseen");
const QString ActiveWord = QStringLiteral("active");
const QString QuietWord = QStringLiteral("quiet");
const QString NoDay = QStringLiteral("-");
const QString BaselineWord = QStringLiteral("baseline");
const QString LeftOverTag = QStringLiteral("left=");
const QString MarksLostWord = QStringLiteral("marks-lost");
} // namespace

QString stateText(const State &state)
{
    // Unset optional words are empty, and simplified() collapses the spaces they leave. For
    // example, seen, quiet, no first day, 3 read elsewhere, 2 quiet checks and 4 left over gives
    // "seen quiet - 3 2 left=4". marks-lost is written only together with baseline.
    return QStringList{state.seen ? SeenWord : UnseenWord, state.active ? ActiveWord : QuietWord,
                       state.firstSeen.isValid() ? state.firstSeen.toString(Qt::ISODate) : NoDay,
                       QString::number(state.readElsewhere), QString::number(state.quietChecks),
                       state.baseline ? BaselineWord : QString(),
                       state.baseline && state.marksLost ? MarksLostWord : QString(),
                       state.leftOver != 0 ? LeftOverTag + QString::number(state.leftOver) : QString()}
        .join(u' ')
        .simplified();
}

std::optional<State> fromText(const QString &text)
{
    // The line is split on single spaces. A doubled space makes an empty field, which no check
    // below accepts.
    const QStringList f = text.split(u' ');
    // There are five fixed fields and up to three optional ones (baseline, marks-lost, left=),
    // hence 5 to 8.
    if (f.size() < 5 || f.size() > 8 || (f.at(0) != SeenWord && f.at(0) != UnseenWord) || (f.at(1) != ActiveWord && f.at(1) != QuietWord))
        return std::nullopt;
    State s;
    s.seen = f.at(0) == SeenWord;
    s.active = f.at(1) == ActiveWord;
    // Then, each at most once and in this order: the baseline word (with why, when
    // the marks were lost), what was left over.
    qsizetype next = 5;
    if (next < f.size() && f.at(next) == BaselineWord) {
        s.baseline = true;
        ++next;
        if (next < f.size() && f.at(next) == MarksLostWord) {
            s.marksLost = true;
            ++next;
        }
    }
    if (next < f.size() && f.at(next).startsWith(LeftOverTag)) {
        bool leftOk = false;
        s.leftOver = f.at(next).mid(LeftOverTag.size()).toLongLong(&leftOk);
        // stateText leaves the word out when the count is 0, so left=0 is refused along with
        // negatives and non-numbers.
        if (!leftOk || s.leftOver <= 0)
            return std::nullopt;
        ++next;
    }
    // Any unconsumed word, such as one out of order or repeated, makes the line unreadable.
    if (next != f.size())
        return std::nullopt;
    if (f.at(2) != NoDay) {
        s.firstSeen = QDate::fromString(f.at(2), Qt::ISODate);
        if (!s.firstSeen.isValid())
            return std::nullopt;
    }
    bool countOk = false, quietOk = false;
    s.readElsewhere = f.at(3).toLongLong(&countOk);
    s.quietChecks = f.at(4).toInt(&quietOk);
    // Negative counts are refused, and so is a state that is active but not seen.
    if (!countOk || !quietOk || s.readElsewhere < 0 || s.quietChecks < 0 || (s.active && !s.seen))
        return std::nullopt;
    return s;
}

std::optional<State> load(const QSqlDatabase &db, const QString &account, QString *error)
{
    // Rows grow by id, so the highest id is the latest save.
    const auto row = Sql::scalar(db, QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND ref = ? "
                                                    "ORDER BY id DESC LIMIT 1"),
                                 {Kind, account}, error);
    if (!row)
        return std::nullopt;
    // No row means the account was never seen shared, which is a default State.
    if (!row->isValid())
        return State{};
    const auto state = fromText(row->toString());
    if (state)
        return state;
    // A row this version cannot read says at least that the account was seen
    // shared: the safe side (a lost poll's messages stored, not answered).
    State seen;
    seen.seen = true;
    seen.active = true;
    return seen;
}

bool save(const QSqlDatabase &db, const QString &account, const State &state, QString *error)
{
    // The new row first, then the older ones go: a kill between the two leaves the
    // newest readable, never none (which would read as never seen shared).
    const QDateTime now = QDateTime::currentDateTime();
    // The row's day and moment are the local time of the save.
    if (!Sql::exec(db, QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)"),
                   {Kind, account, now.date().toString(Qt::ISODate), stateText(state),
                    DateTimeText(now)},
                   error))
        return false;
    // Only rows of this kind and account with an id below the one just inserted are removed, so
    // other accounts keep theirs.
    return Sql::exec(db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ? AND id < ?"),
                     {Kind, account, Sql::lastInsertId(db)}, error);
}

QString stripText(const QString &account, const State &state)
{
    // Empty when the account was never seen shared, so the strip shows nothing.
    if (!state.seen)
        return {};
    // Two lines of the strip: the rest is in Pellora's notices.
    const QString first = state.firstSeen.isValid() ? state.firstSeen.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("?");
    // While the other reader is active, the text also gives the number of messages read elsewhere;
    // afterwards it gives only the account and the first day.
    if (state.active)
        return QStringLiteral("Pellora: \"%1\" hesabını başka bir bilgisayardaki Pellora da okuyor (ilk: %2, %3 mesaj). "
                              "Hesap başına tek Pellora çalıştırınız; kaybolan sorguların mesajları cevaplanmaz.")
            .arg(account, first)
            .arg(state.readElsewhere);
    return QStringLiteral("Pellora: \"%1\" hesabını bir süre başka bir bilgisayardaki Pellora da okudu (ilk: %2); artık "
                          "görülmüyor. Kaybolan sorguların mesajları bu hesapta cevaplanmaz.")
        .arg(account, first);
}

QString stripTextNow(const QSqlDatabase &db)
{
    // The first row of int_Settings names the account. No row, or no name, shows nothing.
    const auto account = Sql::scalar(db, QStringLiteral("SELECT UserName FROM int_Settings LIMIT 1"));
    if (!account || !account->isValid())
        return {};
    const auto state = load(db, account->toString());
    // A failed read also shows nothing.
    return state ? stripText(account->toString(), *state) : QString();
}

} // namespace SharedAccount
