#pragma once

#include <QString>

// Public values that pages hand to each other. They live here, not in the page
// widgets, because a page is created when it is reached and deleted when it is
// left, while a value set for it must wait until it loads (and some survive it).
struct BrowserPageState {
    QString StrUrl; // the address to show; empty: the web client of the login
};

struct SmsSendPageState {
    QString prmgsmno; // a number to add to the recipient list when the page becomes active
};

struct ReportPageState {
    QString prm1gsmno; // a number whose report is wanted; never cleared by the page
};

struct SettingsPageState {
    int SSTab1 = 0; // the tab to open on; the page goes back to 0 once it has used it
};

struct PageStates {
    BrowserPageState frmBrowser;
    SmsSendPageState frmSMSSend;
    ReportPageState frmSMSReport;
    SettingsPageState frmAyarlar;
};
