#pragma once

#include <QString>

// Pellora's own settings that no screen edits: pellora.ini in the data folder
// (ServiceFiles::options), read afresh by every job that needs them. A missing file or key, or a value
// that is no whole number of the allowed range, gives the default.
//
//   [General]
//   RepliesPerNumberPerDay=5   ; automatic replies to one number on one calendar day
struct ServiceOptions {
    static constexpr int DefaultRepliesPerNumberPerDay = 5;

    int repliesPerNumberPerDay = DefaultRepliesPerNumberPerDay;

    static ServiceOptions read(const QString &path);
};
