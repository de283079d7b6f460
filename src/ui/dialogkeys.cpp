/*
 * Puts a key filter on a dialog that watches only the dialog's own events. On each Show it makes
 * multi-line boxes pass Tab on and focuses the first field. An Enter with no modifier that reaches
 * the dialog clicks the default button while it is enabled and visible, and the key is always
 * swallowed.
 */
#include "ui/dialogkeys.h"

#include "controls/tavxpbutton.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

class DialogKeyFilter : public QObject
{
public:
    // The filter is parented to the dialog and dies with it; the QPointer members turn null if the
    // button or the field is deleted first, and the checks below then skip them.
    DialogKeyFilter(QDialog *dialog, TavXpButton *defaultButton, QWidget *firstField)
        : QObject(dialog), m_dialog(dialog), m_default(defaultButton), m_first(firstField)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        // This runs on every Show, so boxes added after install are also caught; returning false
        // lets the dialog show as usual.
        if (event->type() == QEvent::Show) {
            for (QPlainTextEdit *box : m_dialog->findChildren<QPlainTextEdit *>())
                box->setTabChangesFocus(true);
            for (QTextEdit *box : m_dialog->findChildren<QTextEdit *>())
                box->setTabChangesFocus(true);
            if (m_first && m_first->isEnabled())
                m_first->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        // Only keys the focused control left unanswered come this far.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad modifier is ignored so the keypad's Enter counts too, while Shift, Ctrl or
        // Alt with Enter pass through untouched.
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (m_default && m_default->isEnabled() && m_default->isVisible())
            emit m_default->Click();
        return true; // Enter never closes the dialog behind the button's back
    }

private:
    QDialog *m_dialog;
    QPointer<TavXpButton> m_default;
    QPointer<QWidget> m_first;
};

} // namespace

namespace DialogKeys {

void install(QDialog *dialog, TavXpButton *defaultButton, QWidget *firstField)
{
    new DialogKeyFilter(dialog, defaultButton, firstField);
}

} // namespace DialogKeys
