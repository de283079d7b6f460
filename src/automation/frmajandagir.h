#pragma once

#include "automation/modalrunner.h"

#include "ui_frmajandagir.h"

#include <QDialog>

struct AppContext;

// "Yeni Randevu Oluştur": one agenda reminder, checked in the order the user
// reads the fields and stored as a pending Ajanda row.
class frmAjandaGir : public QDialog
{
    Q_OBJECT
public:
    frmAjandaGir(AppContext &ctx, ModalRunner runner, QWidget *parent = nullptr);

    Ui::frmAjandaGir &form() { return m_ui; }
    void onTamam();
    void onTelefonDefteri();

private:
    AppContext &m_ctx;
    ModalRunner m_runner;
    Ui::frmAjandaGir m_ui;
};
