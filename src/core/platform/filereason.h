#pragma once

#include <QString>

// Why a file could not be made or written, in our words, by the system's error
// number, with the system's own words in brackets: "Diskte yer kalmadı. (No space
// left on device)". Qt's file classes keep the number to themselves ("Failure to
// write block" says nothing of a full disk), so what writes a file whose failure
// a user is told of writes it through here.
namespace FileReason {

QString of(int errnum);

// Writes all `size` bytes to `fd` (a write cut short by a signal goes on); false
// with errno set when the system refuses.
bool writeAll(int fd, const char *data, qint64 size);

// Writes `bytes` into a new file `path` (owner-only) as a lock or note is
// written, to the disk, and removes it again: whether such a file can be made
// here now. 0 when it can, else the system's error number.
int probeWrite(const QString &path, const QByteArray &bytes);

} // namespace FileReason
