#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Package ids the gateway gave for sends whose record could not be written at
// that moment (a full disk, a write lock, a read-only data file). Without its id
// a package's delivery report can never be fetched, so the id is never let go:
// it is held here and in a small owner-only file of the data folder (when that
// can be written), and written into the send's GidenMesaj row, its trace settled
// with the caller's own writes, as soon as the file takes it: the program
// retries while it runs (writeHeld) and before it ends; what the file still
// holds at the next start is written then (writeLeftOver) and said.
//
// SendTrace::settle hands a taken send here when its transaction fails.
class HeldPackageIds
{
public:
    struct Held
    {
        QString table;      // the trace's table (SendTrace::TextoriaTable or ServiceTable)
        qint64 traceId = 0; // the trace row
        qint64 logId = 0;   // the GidenMesaj row; 0 for none
        QString msgid;      // the package id the gateway gave
        QString msgtype;    // the kind of send, for what is said
        qint64 count = 0;
        QDateTime moment;
        // The caller's writes of the settle; only this run can make them.
        std::function<bool(QString *)> alsoWrite;
    };

    // The file of a program's held ids in `dataFolder`: one for each trace table,
    // so that neither program writes the other's.
    static QString fileIn(const QString &dataFolder, const QString &table);

    // `filePath`: where the held ids are kept for the next start.
    explicit HeldPackageIds(QString filePath);

    QString filePath() const { return m_path; }
    // Holds `held` and keeps it in the file (best effort: memory holds it anyway).
    void hold(Held held);
    bool isEmpty() const { return m_held.isEmpty(); }
    const QList<Held> &held() const { return m_held; }

    // Writes each held id it can, each with its caller's writes in one transaction;
    // the file follows. The ones written, in the order held.
    QList<Held> writeHeld(QSqlDatabase db, QString *error = nullptr);

    // At a start: the ids an earlier run of this program ended with, from the file,
    // written now (trace settled, id in its row); the file goes once all are. The
    // ones written; nullopt when the file cannot be read.
    static std::optional<QList<Held>> writeLeftOver(QSqlDatabase db, const QString &filePath,
                                                    QString *error = nullptr);

    // What a program says of a held id it has now written.
    static QString writtenText(const Held &held);

private:
    // Keeps the held ids in the file (none: removes it).
    bool save(QString *error = nullptr) const;
    static bool save(const QString &path, const QList<Held> &held, QString *error);
    static std::optional<QList<Held>> load(const QString &path, QString *error);

    QString m_path;
    QList<Held> m_held;
};
