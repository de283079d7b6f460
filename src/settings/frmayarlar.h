#pragma once

#include "ui/page.h"

#include "ui_frmayarlar.h"

struct AppContext;

// The settings page "Program Ayarları": the gateway login, the inbound-message
// account, the ten custom fields, and backup and restore of data.mdb, one tab
// each. Every visit starts from the stored values; the work of each tab is done
// by AccountSettings, InboundAccountCheck and DatabaseBackup, which this class only wires to the form.
class frmAyarlar : public Page
{
    Q_OBJECT
public:
    explicit frmAyarlar(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;

    Ui::frmAyarlar &form() { return m_ui; }

private:
    void saveAccount();
    void saveInboundAccount();
    void leaveToBrowser();
    void setBackupMode(bool backup);
    void chooseBackupFolder();
    void chooseRestoreFile();
    void runBackupOrRestore();
    void backup();
    void restore();

    AppContext &m_ctx;
    Ui::frmAyarlar m_ui;
};
