#pragma once

#include "core/db/datafileidentity.h"

#include <QJsonObject>
#include <QString>

// What Pellora knew of the data file at its last store of inbound messages, kept
// beside it (pellora-inbound.marks): the file's identity and counter
// (DataFileIdentity). Before each rise of the counter (a tick that stores
// messages) the marks name the state after it and the one before, so that
// whether the rise was written or not, the file in place is still the one they
// name. At a tick's start the file is compared with them: the same file (as left,
// or as it was before a rise that did not happen), an older copy of it (a backup
// restored: what came after the copy is not in it), or another file (another PC's,
// or a copy of this one that went on elsewhere), whatever any account's counter
// says.
//
// The file is written only when what it holds changes: an idle Pellora leaves it
// alone. A folder, a pipe or a file too large to be ours in its place is said
// (`fault()`), never taken as "no marks".
class InboundMarks
{
public:
    static constexpr qint64 MaxFileBytes = 1 << 20;

    explicit InboundMarks(QString path);

    // What the file in place is to the marks, read now.
    struct Seen
    {
        DataFileIdentity::Relation relation = DataFileIdentity::Relation::Unnamed;
        bool missing = false;     // no marks yet: nothing to compare with
        QJsonObject earlier;      // marks of an earlier version: account -> its record's generation
        QString fault;            // the marks cannot be read or are no file of ours (said)
    };
    Seen see(const DataFileIdentity::Id &file);
    // Names `file` as it is now, when the marks name anything else; false with the
    // reason when they could not be written.
    bool name(const DataFileIdentity::Id &file, QString *error = nullptr);
    // Before `file` rises with `step`: names the state after it, and `file` as it
    // is. false when they could not be written: the counter must not rise then.
    bool beforeRise(const DataFileIdentity::Id &file, const QString &step, QString *error = nullptr);

private:
    bool write(const QJsonObject &marks, QString *error);

    QString m_path;
    QJsonObject m_last; // what the file holds, as last read or written
    bool m_readable = false;
};
