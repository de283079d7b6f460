#pragma once

#include <QString>

// Files the programs write hold numbers and message texts (the data file, the
// service's log and spool, exports, report pages): they are their owner's alone.
namespace OwnerFiles {

// From now on every file and folder this process makes is its owner's only
// (umask 077). Called first thing by both programs.
void restrictNewFiles();
// Takes the group's and others' rights off an existing file of this user (one an
// older version left open to them).
void tighten(const QString &path);
// Tightens, at a program's start, the files of the data folder that hold the
// user's data or secrets (data.mdb and its WAL files, the safety copy of a
// restore, the service's log, spool, sent journal, poll marks and held package
// ids, the secrets file, the locks), so that
// a file an older version or a copy left open is closed before anything reads
// it, not only when it is next written.
void tightenDataFolder(const QString &folder);

} // namespace OwnerFiles
