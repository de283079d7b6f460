#pragma once

#include "service/sendjournal.h"

#include <QString>

// Pellora's own settings that no screen edits: pellora.ini in the data folder
// (ServiceFiles::options), read afresh by every job that needs them. A missing file or key, or a value
// that is no whole number of the allowed range, gives the default.
//
//   [General]
//   RepliesPerNumberPerDay=5   ; automatic replies to one number on one calendar day
//   SentJournalCapacity=1200000 ; what the sent journal remembers (replies, greetings,
//                                 reminders), the oldest forgotten first; read at the start
struct ServiceOptions {
    static constexpr int DefaultRepliesPerNumberPerDay = 5;

    int repliesPerNumberPerDay = DefaultRepliesPerNumberPerDay;
    qint64 sentJournalCapacity = SendJournal::Capacity;

    static ServiceOptions read(const QString &path);
};
