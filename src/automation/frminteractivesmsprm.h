#pragma once

#include "ui_frminteractivesmsprm.h"

#include <QDialog>

class Prompt;

// "Parametre Girişi": a new keyword, ASCII letters and digits only (typed or
// pasted), handed back in ASCII upper case; the empty text means cancelled.
class frmInteractiveSMSprm : public QDialog
{
    Q_OBJECT
public:
    frmInteractiveSMSprm(Prompt &prompt, QString &pblcParamatre, QWidget *parent = nullptr);

    Ui::frmInteractiveSMSprm &form() { return m_ui; }
    void onTamam();
    void onVazgec();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Prompt &m_prompt;
    QString &m_answer;
    Ui::frmInteractiveSMSprm m_ui;
};
