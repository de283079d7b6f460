#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// What a data file is, kept in it (table DataFile, one row): an identity made once
// with the file, never copied from another, and a counter that only rises, each
// rise with a random step of its own. A copy of the file (a backup, a restore)
// carries them as they were when it was made, so a record kept beside data.mdb
// that names them tells what the file in place is: the file it was written for, an
// older copy of it, or another file altogether (another PC's, or a copy of this one
// that went on elsewhere). Nothing is compared by what a counter of another file
// says: a counter means something only beside its own identity.
//
// A file made before identities existed gets one the first time a program of this
// version opens it (made "later"): its history before that is unknown.
namespace DataFileIdentity {

inline const QString MadeWithFile = QStringLiteral("file");
inline const QString MadeLater = QStringLiteral("later");

struct Id
{
    QString ident;
    qint64 counter = 0;
    QString step; // the random mark of the counter's last rise
    QString made; // MadeWithFile or MadeLater

    bool isNull() const { return ident.isEmpty(); }
    bool sameState(const Id &o) const { return ident == o.ident && counter == o.counter && step == o.step; }
};

// A new random mark (an identity or a step).
QString newMark();
// The statement that gives a new file its identity (Schema::create runs it).
bool make(QSqlDatabase db, const QString &made, QString *error = nullptr);
// The file's identity, made now when it has none (a file of an earlier version);
// nullopt when it cannot be read or written.
std::optional<Id> ensure(QSqlDatabase db, QString *error = nullptr);
// The identity as the file holds it (a null Id when it has none yet).
std::optional<Id> read(QSqlDatabase db, QString *error = nullptr);
// Raises the counter by one with `step` as its mark, in the caller's transaction.
bool raise(QSqlDatabase db, const QString &step, QString *error = nullptr);

// How the file in place stands to a record that named `recorded` (and, when the
// record was written just before a rise that may not have happened, `before`).
enum class Relation {
    Same,   // the file the record was written for, as it left it (or further on here)
    Older,  // an older copy of that file: what came after the copy is not in it
    Other,  // another file: another PC's, or a copy of this one that went on elsewhere
    Unnamed // the record names no identity (written before identities existed)
};
Relation relation(const Id &file, const Id &recorded, const Id &before = {});

} // namespace DataFileIdentity
