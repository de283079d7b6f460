#pragma once

#include "ui/outsideconnectiondialog.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "ui_frmverial.h"

struct AppContext;
class ImportMeter;
class StoppableWait;
class VeriAl2;

// The import wizard "Dış Veri Al": picks the source, checks the choice, runs the
// spreadsheet import inside its progress frame and closes once an import completed.
class frmVeriAl : public QDialog
{
    Q_OBJECT
public:
    frmVeriAl(AppContext &ctx, QWidget *parent = nullptr);
    ~frmVeriAl() override;

    // Fills the sheet list with the sheets of the file in Text1.
    void SayfaGetir();
    // The spreadsheet import of the first tab.
    void ExcelVeriAl();
    // The old-version data file import of the second tab.
    void EskiVerVeriAl();
    // "İleri ->".
    void next();
    // Loads the group list again (after a new group).
    void loadGroups();
    // "Bağlantı Oluştur": asks for an outside connection and lists its tables.
    void buildConnection();
    // Fills Combo1 with the tables and views of the connection in Text3.
    void ComboDoldur();
    // What "Bağlantı Oluştur" asks with; tests put a scripted one in its place.
    void setConnectionAsker(OutsideConnectionDialog::Asker asker) { m_asker = std::move(asker); }
    // What runs the mapping window once the outside choice is made (shows it modally
    // by default); tests drive the window through it.
    void setMappingRunner(std::function<void(VeriAl2 &)> runner) { m_mappingRunner = std::move(runner); }

    // The two timers' ticks (1000 ms each while an import runs).
    void rowTick();
    void speedTick();
    bool isRunning() const { return m_running; }

    Ui::frmVeriAl *ui() const { return m_ui.get(); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void browseWorkbook();
    void browseOldFile();
    void rowLoopStarted(int rows);
    void rowLoopFinished();
    void newGroup();
    void showProgress(bool on);
    void handOver();

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmVeriAl> m_ui;
    ImportMeter *m_meter = nullptr; // the progress frame's figures and its two timers
    bool m_running = false;
    // The wait over the sheet list while it is read, and a close asked meanwhile:
    // the reading is stopped and the wizard closes once it has returned.
    StoppableWait *m_listing = nullptr;
    bool m_closeAsked = false;
    OutsideConnectionDialog::Asker m_asker;
    std::function<void(VeriAl2 &)> m_mappingRunner;
    // The password of the connection in Text3: in memory only, gone with the wizard.
    QString m_password;
};
