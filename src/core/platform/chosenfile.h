#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Every path the user chose (in a file dialog, typed into a box, or kept from
// an earlier choice such as a contact's picture), and every file the program
// keeps beside its data file (readKept), is read through here. Only a
// regular file is opened: a named pipe would block the reading thread until a
// writer came, a device may never end, and a folder or a socket holds no file.
// The kind is looked up before anything is opened, and the open itself never
// waits (the kind is checked again on what was opened, in case the path was
// swapped in between). A refusal says, in the program's words, what the path
// names.
namespace ChosenFile {

enum class Kind { Regular, Missing, NoPermission, Folder, Pipe, Device, Socket, Other };

// What `path` names (links followed).
Kind kindOf(const QString &path);
// What a failed look-up of a path says, by its errno: a folder on the way that
// the user may not enter is no missing file.
Kind kindOfError(int error);

// Why `path` cannot be read as a file, in the program's words and naming the
// path; the empty text for a regular file.
QString refusal(const QString &path);
QString refusalFor(Kind kind, const QString &path);
// The same for a path that names something other than a regular file, or
// one the user may not reach; the empty text also for a path that names
// nothing, where the caller's own words for a missing file stand.
QString refusalOfExisting(const QString &path);

// Opens `path` read-only when it is a regular file, without waiting on it;
// false with the reason in *why otherwise. `file` is opened on the handle
// (it has no file name then).
bool open(QFile &file, const QString &path, QString *why = nullptr);

// A file the program keeps beside its data file (a journal, the held package
// ids, a spool, a marks file) read whole: only a regular file, never waited on,
// and no more than `maxBytes` of it, since a larger one is no file of ours.
struct Kept
{
    enum class Outcome {
        Read,       // all of it is in bytes
        Missing,    // the path names nothing: nothing was kept yet
        NotAFile,   // a folder, a pipe, a device put in its place: nothing of ours
        TooLarge,   // bytes holds its first maxBytes
        Unreadable, // a regular file that could not be read (no permission, a disk
                    // error): what it holds is unknown; bytes holds what came before
    };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    QString why; // in the program's words, naming the path; empty when Read or Missing

    bool read() const { return outcome == Outcome::Read; }
};
Kept readKept(const QString &path, qint64 maxBytes);

} // namespace ChosenFile
