#pragma once

#include "core/db/datafileidentity.h"
#include "core/net/httptransport.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Received messages that could not be stored in data.mdb (busy past its timeout,
// read-only, a full disk): once the service has listed a message it may never list
// it again, so it waits in this file (owner-only, in the data folder) until a later
// tick, also after a restart, stores it.
//
// The file is written whole or not at all: a temporary file beside it, flushed to
// the disk, then renamed over it; a write that fails leaves the file as it was. A
// file that holds no spool (an older version's half-written one) is moved aside
// under a dated name, so that it blocks nothing and nothing in it is lost; one
// that cannot be read now waits, as it is, until it reads.
//
// The spool names the data file it waits for (its DataFileIdentity and counter
// as they were when its messages came), so that a spool that finds another file
// in place (another PC's restored, an older copy of its own) is known for what it
// is: its messages are in no file yet (what a flush stored is marked in the file
// that took it), so they go into the file in place, and that is said. A spool of
// an earlier version names none: it is read once the old way (taken as the file
// in place's) and, written again, named anew.
class InboundSpool
{
public:
    struct Entry {
        QString account;   // the inbound user name the message came for
        QString id;        // the service's id; empty when it gave none
        QString gsmno;
        QString msgbody;
        QDateTime received;
        QString date;      // when it arrived, as the service wrote it; may be empty
        // Whether it is to be answered, decided when it came: received while the reply
        // mode was "Cevap Gönderme" it never is, whatever the mode is later.
        bool replyDue = true;
    };

    // The spool holds what a tick's lists brought (a lost poll's read-back and the
    // poll, each at most HttpReplyLimits::LargeBody); a message takes up to eleven
    // times its room in the list here (a bare <msgbody/> gains its account, its
    // moment and the names of its fields), some twice in a list of whole ones. The
    // largest list of bare messages fits; a larger file is no spool of ours.
    static constexpr qint64 MaxFileBytes = 16 * HttpReplyLimits::LargeBody;

    explicit InboundSpool(QString path);
    QString path() const { return m_path; }

    bool exists() const;
    // The waiting entries, oldest first; false when the file cannot be read, with
    // *later true when it could not be read now (no permission, a disk error): what
    // it holds is unknown, and it is to be left as it is and read again.
    // `file`: the data file it names (a null Id for a spool of an earlier version).
    bool read(QList<Entry> *entries, QString *error = nullptr, bool *later = nullptr,
              DataFileIdentity::Id *file = nullptr) const;
    // Replaces the file with `entries`, naming `file` (none: removes it).
    bool write(const QList<Entry> &entries, const DataFileIdentity::Id &file = {}, QString *error = nullptr) const;

    // What the file in place is to a spool that names `named`: the file it waits
    // for (as it was, or further on), an older copy of it, another file, or not
    // known (a spool of an earlier version).
    enum class Belongs { Same, Older, Other, Unnamed };
    static Belongs belongs(const DataFileIdentity::Id &inPlace, const DataFileIdentity::Id &named);
    // Moves the file aside under a name dated `now`: the new path, or "" when it
    // could not be moved.
    QString moveAside(const QDateTime &now, QString *error = nullptr) const;

private:
    QString m_path;
};
