#pragma once

#include "ui_frmotomsgcustf.h"

#include <QDialog>

class Prompt;

// "Özel Tanımlı Alan Seçiniz": picks one of the date-typed custom fields. The
// answer goes into the caller's text; the empty text means cancelled.
class frmOtoMsgCustF : public QDialog
{
    Q_OBJECT
public:
    frmOtoMsgCustF(Prompt &prompt, QString &custFieldName, QWidget *parent = nullptr);

    Ui::frmOtoMsgCustF &form() { return m_ui; }
    void onTamam();
    void onVazgec();

private:
    Prompt &m_prompt;
    QString &m_answer;
    Ui::frmOtoMsgCustF m_ui;
};
