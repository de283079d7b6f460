#pragma once

#include "import/outsidetableimport.h"

#include <QDialog>

class ImportMeter;
#include <QTimer>

#include <memory>

#include "ui_verial2.h"

class QCheckBox;
class QComboBox;
struct AppContext;

// "Dış Veri Al", the mapping window of an outside table: the user ties the
// table's columns to the contact fields, chooses a group and starts the import
// ("Tamam"), whose progress the window shows before it closes.
class VeriAl2 : public QDialog
{
    Q_OBJECT
public:
    explicit VeriAl2(AppContext &ctx, QWidget *parent = nullptr);
    ~VeriAl2() override;

    // Set by the caller before load(): the connection's description (never with a
    // password) and the table or view: its OutsideTable::key() (schema and name).
    QString strCon;
    QString strTable;
    // The connection's password, held in memory for this window only.
    void setPassword(const QString &password) { m_password = password; }

    // Groups, custom-field captions, the source's rows and its column names. On a
    // failure the box is shown and the window keeps what was filled before it.
    bool load();

    // The mapped value of the current source row for field number `gell`
    // (OutsideTableImport's numbering), as read; the empty text where there is none.
    QString AlanGetir(int gell) const;
    // "Tamam": the checks, then the import, its summary and the closing.
    void DisKaynakVeriAl();

    void rowTick();
    void speedTick();
    bool isRunning() const { return m_running; }
    const OutsideTableImport &source() const { return m_source; }

    Ui::VeriAl2 *ui() const { return m_ui.get(); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCheckBox *checkOf(int field) const;
    QComboBox *listOf(int field) const;
    OutsideTableImport::Mapping mapping() const;
    void newGroup();
    void setRunning(bool on);
    void loadFailed();

    AppContext &m_ctx;
    std::unique_ptr<Ui::VeriAl2> m_ui;
    OutsideTableImport m_source;
    QString m_password;
    QStringList m_captions;
    ImportMeter *m_meter = nullptr; // the progress frame's figures and its two timers
    bool m_running = false;
};
