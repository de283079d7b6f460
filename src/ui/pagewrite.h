#pragma once

#include "core/db/database.h"
#include "core/db/sideconnection.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class Prompt;

// A change a page makes to data.mdb for the user (a group saved, members taken
// out, every contact deleted): made on a connection of its own on a thread off
// the GUI thread, so neither the change's size nor a lock another program
// holds (Pellora storing a long poll) freezes the window. Meanwhile the GUI
// thread turns its event loop with input held back (the window repaints,
// nothing is clicked or typed) and past a moment the wait sign shows.
namespace PageWrite {

// What the box says when data.mdb stayed locked by another program past the wait.
inline const QString busyText = Db::busyText;
// How long a change waits for the lock of data.mdb when another program holds it.
constexpr int DefaultPatienceMs = Db::SideConnection::DefaultLockWaitMs;

enum class Outcome { Written, Busy, Failed };
struct Result {
    Outcome outcome = Outcome::Failed;
    QString error; // the database's text of a failure
    bool written() const { return outcome == Outcome::Written; }
    // A failure's box text: `message`, then the database's reason when there is one.
    QString failureText(const QString &message) const;
};

// Makes the change on `db` (which it must not keep); false with the reason in
// *error. A change of several statements is one transaction (Sql::Transaction).
using Write = std::function<bool(const QSqlDatabase &db, QString *error)>;

// Runs `write` as above and returns when it is done. Busy: data.mdb stayed
// locked past the wait (nothing was written); the busy box (title `title`)
// has been shown, and the caller keeps what the user typed. Failed: nothing
// said yet, the caller says its own failure.
Result run(Prompt &prompt, const Write &write, const QString &title = QStringLiteral("Uyarı"));

// As run, and a failure said too: `failureMessage` with the database's reason
// (title `title`). True when written; false leaves the caller's input as it is.
bool runAndSay(Prompt &prompt, const Write &write, const QString &failureMessage,
               const QString &title = QStringLiteral("Uyarı"));

// For tests: the wait of every later run, in ms; a negative value restores the default.
void setPatienceMs(int ms);

} // namespace PageWrite
