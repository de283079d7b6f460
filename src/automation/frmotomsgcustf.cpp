/*
 * Lets the user pick one of the date-field captions AutoMessageStore reads, and writes the pick
 * through a reference into the caller's string. The constructor fills Combo1 and leaves it
 * unselected. onTamam stores the current text and accepts. onVazgec, like any other rejection,
 * clears the string.
 */
#include "automation/frmotomsgcustf.h"

#include "automation/automessagestore.h"
#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "ui/dialogkeys.h"

frmOtoMsgCustF::frmOtoMsgCustF(Prompt &prompt, QString &custFieldName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_prompt(prompt),
      m_answer(custFieldName)
{
    m_ui.setupUi(this);
    setFixedSize(size());
    DialogKeys::install(this, m_ui.TavXpButton1, m_ui.Combo1);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmOtoMsgCustF::onTamam);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmOtoMsgCustF::onVazgec);
    // Any rejection clears the answer, not only the button, so a dialog closed another way also
    // reads as cancelled.
    connect(this, &QDialog::rejected, this, [this] { m_answer.clear(); });

    // A list that cannot be read stays empty; "Tamam" then explains what is missing.
    if (Db::OpenDatabase()) {
        if (const auto captions = AutoMessageStore(Db::DbConnection()).dateFieldCaptions())
            m_ui.Combo1->addItems(*captions);
    }
    // No entry starts selected, so onTamam refuses until the user chooses one.
    m_ui.Combo1->setCurrentIndex(-1);
}

void frmOtoMsgCustF::onTamam()
{
    if (m_ui.Combo1->currentIndex() < 0) {
        m_prompt.message(QStringLiteral("Lütfen Bir Alan Seçiniz\r\n"
                                        "Eğer Liste Boş İse Tarih Formatında Ayarladığınız Özel Tanımlı Alan Yok Demektir"),
                         QStringLiteral("Uyarı"), Prompt::Icon::Information);
        return;
    }
    m_answer = m_ui.Combo1->currentText();
    accept();
}

void frmOtoMsgCustF::onVazgec()
{
    m_answer.clear();
    reject();
}
