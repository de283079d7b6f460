#pragma once

#include <QString>
#include <QStringList>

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

// The status chart's values: the counts of the report fetched last, whatever the
// list's filter shows (delivered, timed out, pending, rejected).
struct ChartPageState {
    qint32 a1 = 0; // delivered
    qint32 a2 = 0; // timed out
    qint32 a3 = 0; // pending
    qint32 a4 = 0; // rejected
};

struct SettingsPageState {
    int SSTab1 = 0; // the tab to open on; the page goes back to 0 once it has used it
};

struct KaySmsPageState {
    // The record-sending page's selection list (rsKopuk): the numbers it sends to.
    // Empty while that page is not loaded; the report page's resend fills it
    // before attaching the page.
    QStringList rsKopuk;
};

struct PageStates {
    BrowserPageState frmBrowser;
    SmsSendPageState frmSMSSend;
    ReportPageState frmSMSReport;
    ChartPageState frmGrafik;
    SettingsPageState frmAyarlar;
    KaySmsPageState frmKaySMS;
};
