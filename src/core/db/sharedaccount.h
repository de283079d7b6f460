#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Whether another PC's Pellora reads the same inbound account. The inbound service
// keeps no state per reader: "REC UNREAD" marks what it lists as read for
// everyone, and "REC READ" lists what anyone read. Pellora sees a second reader
// when, with every poll of its own settled, the read list holds messages it never
// stored nor saw read; it keeps what it saw for the account in its journal
// (PelloraJournal, kind `Kind`, the account as ref), so that Textoria's Pellora
// strip on the İnteraktif SMS page says it too.
//
//   seen     - a second reader was seen on this account, ever (in this file): a
//              lost poll's messages are stored but no longer answered, since it
//              cannot be told which PC read them.
//   active   - it is still seen: cleared after `QuietChecks` checks in a row
//              find nothing another PC read (then said once); `seen` stays.
namespace SharedAccount {

inline const QString Kind = QStringLiteral("inbound-shared");

// Checks in a row that find nothing read elsewhere before `active` is cleared.
constexpr int QuietChecks = 24;

struct State
{
    bool seen = false;
    bool active = false;
    QDate firstSeen;      // the day it was first seen (as the PC's clock gave it: said, never compared)
    qint64 readElsewhere = 0; // messages read by another PC, all checks together
    int quietChecks = 0;  // checks in a row since the last that found any
    // The account's known set was set up without the read list (a file of the
    // version that kept no records): the next check finds what this PC read and no
    // longer holds, not another PC's reads.
    bool baseline = false;
    // What the read list held beyond all this PC knows (counted whole) when it was
    // last looked at, less what that look stored: what another PC read that could
    // not be stored here (the service writes this PC's messages otherwise) stays in
    // the read list, and is not found again by each later look. Never below 0.
    qint64 leftOver = 0;
    // The baseline is taken because the marks beside data.mdb were lost or
    // unreadable at a start (an older copy may be in place unrecognised), not for
    // a file of the version without records.
    bool marksLost = false;
    friend bool operator==(const State &, const State &) = default;
};

QString stateText(const State &state);
std::optional<State> fromText(const QString &text);

// The account's state as the journal holds it (an unset state when there is none);
// nullopt with the reason when it cannot be read.
std::optional<State> load(const QSqlDatabase &db, const QString &account, QString *error = nullptr);
// Writes it (one row for the account), in the caller's transaction if one is open.
bool save(const QSqlDatabase &db, const QString &account, const State &state, QString *error = nullptr);

// The strip's line for the account ("" when it was never seen shared).
QString stripText(const QString &account, const State &state);
// The strip's line for the inbound account int_Settings names now ("" for none).
QString stripTextNow(const QSqlDatabase &db);

} // namespace SharedAccount
