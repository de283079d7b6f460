#include "automation/frminteractivesmsprm.h"

#include "automation/replyrulesstore.h"
#include "core/platform/prompt.h"

#include <QKeyEvent>

frmInteractiveSMSprm::frmInteractiveSMSprm(Prompt &prompt, QString &pblcParamatre, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_prompt(prompt),
      m_answer(pblcParamatre)
{
    m_ui.setupUi(this);
    setFixedSize(size());
    // The filter holds however text comes in: whatever is not an ASCII letter
    // or digit is taken out again at once.
    connect(m_ui.Text1, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = ReplyRulesStore::keywordChars(text);
        if (kept == text)
            return;
        const int caret = m_ui.Text1->cursorPosition() - int(text.size() - kept.size());
        m_ui.Text1->setText(kept);
        m_ui.Text1->setCursorPosition(qMax(0, caret));
    });
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmInteractiveSMSprm::onTamam);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmInteractiveSMSprm::onVazgec);
    connect(this, &QDialog::rejected, this, [this] { m_answer.clear(); });
}

void frmInteractiveSMSprm::keyPressEvent(QKeyEvent *event)
{
    // Enter presses "Tamam", as in any dialog: its checks run, the box never
    // takes the line break.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        onTamam();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmInteractiveSMSprm::onTamam()
{
    if (m_ui.Text1->text().isEmpty()) {
        m_prompt.message(QStringLiteral("Parametere Alanı Boş Geçilemez"), QStringLiteral("Uyarı"), Prompt::Icon::Information);
        return;
    }
    m_answer = ReplyRulesStore::asciiUpper(m_ui.Text1->text());
    accept();
}

void frmInteractiveSMSprm::onVazgec()
{
    m_answer.clear();
    reject();
}
