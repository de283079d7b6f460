#pragma once

#include <QString>

// The values Textoria's pages share for the whole run: the configuration record
// and the process values of the running procedures. One object, owned by the
// application and handed to pages through AppContext; set and read only on the
// user-interface thread. Pellora keeps its own copies of the configuration.
struct AppState {
    // The configuration record, loaded by LoadClientConfig.
    QString ClientName;
    QString ClientVersion;
    QString VantrelUserName;
    QString VantrelPassword;
    QString VantrelCompany;
    QString VantrelSaveSet;
    QString MainImageType;
    QString AboutText;
    QString AboutImageType;

    bool RestartPending = false;  // main window closes for an in-process restart
    QString PendingErrorText;     // what the running procedure's failure box shows
    QString SendTypeLabel;        // kind of sending, stored as GidenMesaj.msgtype
    QString DurumFiltresi;        // status filter of the report list
    bool CancelRequested = false; // asks a long record loop to stop
    qint32 ProgressDone = 0;      // rows processed so far (wait box)
    qint32 ProgressTotal = 0;     // rows to process (wait box)
    bool MdacFound = false;       // there is no data-access component to probe here
    QString MdacVersion;

    // The gateway login: stored user name, a hyphen and the client code.
    QString gatewayUserName() const { return VantrelUserName + QLatin1Char('-') + VantrelCompany; }
};
