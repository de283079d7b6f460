#pragma once

#include <QDateTime>
#include <QString>

// The files Pellora keeps in its data folder. The folder is resolved once when
// the program starts and handed, through this, to everything that reads or
// writes one of them.
struct ServiceFiles {
    QString dataFolder;

    QString database() const;     // data.mdb
    QString noticesLog() const;   // the service's message boxes, one a line
    QString inboundSpool() const; // received messages that wait to be stored
    // How far each inbound account's poll record had come (InboundRecovery): a
    // data.mdb behind it was restored from an older copy.
    QString inboundPollMarks() const;
    // Where listed messages that could not be read are kept as they came, by the moment they came.
    QString unreadableInbound(const QDateTime &moment) const;
    QString heldPackageIds() const; // package ids of sends not yet written (HeldPackageIds)
    QString sendJournal() const;    // what was sent, by its subjects (SendJournal)
    QString options() const;      // pellora.ini
    QString lock() const;         // held while the service runs
};
