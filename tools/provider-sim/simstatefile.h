#pragma once

#include <QJsonObject>
#include <QString>

#include "core/platform/instancelock.h"

#include <memory>

// The simulator's state on disk: a snapshot of the whole state (put in place
// through AtomicFile, owner-only) and beside it, in the same name with
// ".journal" after it, the parts changed since, one line a request, appended
// and synced to the disk before that request is answered. Read back as the
// snapshot with the journal's lines laid over it in order; a last line cut short
// by a kill belongs to a request that was never answered and is dropped. The
// snapshot is written anew (and the journal emptied) when the journal has grown
// past it, so a request costs what it changed, not what the simulator holds.
//
// Both files are opened only when they are regular files, and never waited on.
// One simulator at a time keeps a state file: read() takes its lock (the state
// file's name with ".lock" after it, held while the simulator runs), and a
// second one on the same file says so and reads nothing.
class SimStateFile
{
public:
    SimStateFile() = default;
    ~SimStateFile();
    SimStateFile(const SimStateFile &) = delete;
    SimStateFile &operator=(const SimStateFile &) = delete;

    static constexpr int Format = 2;      // of the snapshot; 1 (the whole state in one file) is read too
    static constexpr qint64 MinFold = 1 << 20; // a journal under this size is never folded
    static constexpr qint64 MaxFileBytes = qint64(1) << 30; // a larger state file or journal is none of ours

    // Reads the state kept at `path` into *state ({service: {part: value}});
    // *found false and an empty state when nothing is kept there. false with the
    // reason when it cannot be read: nothing is taken from it and it is never
    // written over.
    bool read(const QString &path, QJsonObject *state, bool *found, QString *error);
    // What read would give now (the snapshot with every line synced to the
    // journal since), the files left as they are: the state a client was last told.
    bool readBack(QJsonObject *state, QString *error) const;
    // Puts `whole` ({service: {part: value}}) in place as the snapshot and empties the journal.
    bool writeWhole(const QJsonObject &whole, QString *error);
    // Appends `changes` ({service: {part: value, or null when gone}}) to the
    // journal, on the disk when this returns true; on false nothing of it counts.
    bool append(const QJsonObject &changes, QString *error);
    // Whether the journal has grown enough to be folded into a new snapshot.
    bool foldDue() const;

    QString path() const { return m_path; }
    QString journalPath() const { return m_path + QStringLiteral(".journal"); }

    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

private:
    bool load(QJsonObject *state, bool *found, qint64 *whole, QString *error) const;
    bool openJournal(qint64 keep, QString *error);

    QString m_path;
    std::unique_ptr<ProcessLock> m_lock;
    int m_journal = -1;
    qint64 m_journalSize = 0;
    qint64 m_snapshotSize = 0;
};
