#pragma once

#include <QString>

// Process-wide values that the pages of Textoria share. Each is set and read
// only on the user-interface thread; Pellora keeps its own copies of the nine
// configuration values.
namespace Globals {
// The configuration record, loaded by LoadClientConfig.
inline QString ClientName;
inline QString ClientVersion;
inline QString VantrelUserName;
inline QString VantrelPassword;
inline QString VantrelCompany;
inline QString VantrelSaveSet;
inline QString MainImageType;
inline QString AboutText;
inline QString AboutImageType;

inline bool RestartPending = false;      // main window closes for an in-process restart
inline QString PendingErrorText;         // what the running procedure's failure box shows
inline QString SendTypeLabel;            // kind of sending, stored as GidenMesaj.msgtype
inline QString DurumFiltresi;            // status filter of the report list
inline bool CancelRequested = false;     // asks a long record loop to stop
inline qint32 ProgressDone = 0;          // rows processed so far (wait box)
inline qint32 ProgressTotal = 0;         // rows to process (wait box)
inline bool MdacFound = false;           // there is no data-access component to probe here
inline QString MdacVersion;

// The gateway login: stored user name, a hyphen and the client code.
inline QString gatewayUserName() { return VantrelUserName + QLatin1Char('-') + VantrelCompany; }
} // namespace Globals
