#pragma once

#include "ui/page.h"

#include "settings/customfieldsettings.h"

#include "ui_frmayarlar.h"

#include <memory>

struct AppContext;

// The settings page "Program Ayarları": the gateway login, the inbound-message
// account, the ten custom fields, and backup and restore of data.mdb, one tab
// each. Every visit starts from the stored values; the work of each tab is done
// by AccountSettings, InboundAccountCheck, CustomFieldSettings and
// DatabaseBackup, which this class only wires to the form.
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
    void loadCustomFields();
    void showCustomFields(const QList<CustomField> &fields);
    void saveCustomFields();
    void resetCustomFields();
    QLineEdit *captionBox(int n) const;
    QComboBox *typeList(int n) const;
    void leaveToBrowser();
    void setBackupMode(bool backup);
    void chooseBackupFolder();
    void chooseRestoreFile();
    void runBackupOrRestore();
    void backup();
    void restore();

    AppContext &m_ctx;
    Ui::frmAyarlar m_ui;
    std::unique_ptr<CustomFieldSettings> m_customFields;
};
