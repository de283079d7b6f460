#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Every file this system writes (secrets, the autostart entry, the MMS preview
// page, held package ids, the inbound spool, notes beside data.mdb, backups,
// restores, contact pictures, exports) is put in place through here, whole or not
// at all: the new content goes into a temporary file of the target's own folder
// (owner-only while it is written), every write is checked, the file is synced to
// the disk, given the permissions the file it replaces had (a new file is its
// owner's only, as everything these programs make), renamed over the target, and the folder itself is
// synced so the rename survives a power cut. A write that fails at any step (a
// full disk among them) leaves the old target byte for byte as it was and no
// temporary file behind, and says why in our words (FileReason).
//
// A path that is a symbolic link (a desktop's "rapor.xlsx" that names a file on
// a share, a dotfile kept elsewhere) is written where it leads: the file the
// link finally names gets the content, its temporary file is made in that
// file's folder, and the link stays a link. One rule for every way in here,
// removing and moving aside included: what goes is what the link leads to.
namespace AtomicFile {

// The file a write to `path` puts its content in: `path` itself, or the file a
// link (or a chain of links) finally names, whether or not that file is there
// yet. "" with the reason in *error for links that lead round in a loop.
QString targetOf(const QString &path, QString *error = nullptr);

// Who may read the finished file.
enum class Access {
    Kept,      // as the file it replaces (0644 stays 0644); a new one owner-only
    OwnerOnly, // its owner's only, whatever the old one was (secrets)
};

// `bytes` as the whole content of `path`.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr, Access access = Access::Kept);
// The same, the new file filled by `fill` through its handle before it is put in
// place (`fill` returns 0, or the system's error number); a caller that keeps a
// duplicate of the handle keeps the very file that went in place open.
bool writeWith(const QString &path, const std::function<int(int fd)> &fill, QString *error = nullptr,
               Access access = Access::Kept);

// `bytes` added at the end of `path` and synced to the disk (a missing file is
// made through write()). Not whole or nothing: a write cut short (a kill, a full
// disk) may leave a part of `bytes` at the end, so a file kept this way is one
// record a line and its reader takes only whole lines.
bool append(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// A copy of `from` (a regular file, opened through ChosenFile without waiting)
// as the whole content of `to`.
bool copy(const QString &from, const QString &to, QString *error = nullptr);
// The same for a large file that is watched and may be stopped: `goOn` is
// called with the bytes copied so far after every block, and the copy ends as
// a failure (`to` as it was, no temporary file left) when it gives false. What
// is written goes to the disk as the copy goes, so the last sync is short.
bool copy(const QString &from, const QString &to, QString *error, const std::function<bool(qint64 copied)> &goOn);

// Puts the finished file `from` (written by someone else, e.g. an export's
// writer, in the folder of targetOf(to)) in place of the file `to` leads to:
// given the permissions that file had (a new file owner-only), synced,
// renamed, the folder synced. On failure `from` is left for its maker to
// remove and the target is as it was.
bool replace(const QString &from, const QString &to, QString *error = nullptr);

// Removes the file `path` leads to (targetOf: a link's file, the link staying a
// link, so nothing removed stays where it led; none: nothing to do) and syncs
// its folder. Links in a loop are refused with the reason. A link to a device,
// a pipe or a socket (a secrets file linked to /dev/null) leaves both as they
// are: nothing is kept there, and it is not the program's to remove.
bool remove(const QString &path, QString *error = nullptr);

// Moves what `path` leads to (targetOf: a file, or a pipe or folder put in its
// place; never opened) aside to that name + ".okunamayan-" + `stamp` (with "-2",
// "-3"... when taken), in its own folder, and syncs that folder: kept for a
// person to look at, never overwritten; a link stays a link and its next write
// makes a new file where it leads. The new path, or "" with the reason in
// *error (links in a loop among them). A link to a device, a pipe or a socket
// goes aside itself, still naming it: such a thing is never renamed.
QString moveAside(const QString &path, const QString &stamp, QString *error = nullptr);

// Syncs the folder `folder` (its entries: names made, renamed or removed).
bool syncFolder(const QString &folder, QString *error = nullptr);

} // namespace AtomicFile
