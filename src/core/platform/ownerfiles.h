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

} // namespace OwnerFiles
