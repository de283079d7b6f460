/*
 * Holds one program-wide menu of captions and remembers the page and box it last popped up for;
 * choosing an item puts the bracketed caption into that box's text and moves the caret to the end.
 */
#include "ui/placeholdermenu.h"

#include "ui/plaintext.h"

#include <QApplication>
#include <QLineEdit>
#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

frmPop &frmPop::instance()
{
    // Created on first use; as a child of qApp it is deleted along with the application object.
    static frmPop *menu = new frmPop(qApp);
    return *menu;
}

frmPop::frmPop(QObject *parent) : QObject(parent)
{
    // The menu has no parent, so the destroyed connection is what deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("mnuGizli"));
    connect(this, &QObject::destroyed, m_menu, &QObject::deleteLater);
}

void frmPop::closeMenu()
{
    frmPop &pop = instance();
    pop.m_menu->hide();
    pop.m_page = nullptr;
    pop.m_box = nullptr;
}

QString frmPop::insertPlaceholder(const QString &text, int caret, const QString &caption)
{
    if (caption.isEmpty())
        return text;
    // Out-of-range carets are clamped: with text "ab", caret 5 becomes 2 and gives "ab[##Ad##]",
    // and caret -1 puts the placeholder in front.
    caret = std::clamp(caret, 0, int(text.size()));
    return text.left(caret) + QStringLiteral("[##") + caption + QStringLiteral("##]") + text.mid(caret);
}

void frmPop::setItems(const QStringList &captions)
{
    m_menu->clear();
    for (const QString &c : captions) {
        // The shown text goes through PlainText::noShortcut, while the action's data keeps the raw
        // caption that items() and choose() use.
        QAction *a = m_menu->addAction(PlainText::noShortcut(c));
        a->setData(c);
        a->setObjectName(QStringLiteral("AltmnuAry"));
        connect(a, &QAction::triggered, this, [this, c] { choose(c); });
    }
}

QStringList frmPop::items() const
{
    QStringList out;
    for (QAction *a : m_menu->actions())
        out << a->data().toString();
    return out;
}

QPoint frmPop::placeFor(const QWidget *button)
{
    const QPoint pointer = QCursor::pos();
    if (!button || button->rect().contains(button->mapFromGlobal(pointer)))
        return pointer;
    return button->mapToGlobal(QPoint(0, button->height()));
}

void frmPop::popup(QWidget *page, QWidget *box, const QPoint &globalPos)
{
    m_page = page;
    m_box = box;
    m_menu->popup(globalPos);
}

void frmPop::choose(const QString &caption)
{
    if (caption.isEmpty() || !m_box)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(m_box)) {
        // A selection's start is used, so the placeholder goes in front of the selected text,
        // which stays.
        const int k = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        line->setText(insertPlaceholder(line->text(), k, caption));
        line->setCursorPosition(int(line->text().size()));
        line->setFocus();
        return;
    }
    auto apply = [&](auto *edit) {
        const QTextCursor c = edit->textCursor();
        const int k = c.selectionStart();
        edit->setPlainText(insertPlaceholder(edit->toPlainText(), k, caption));
        edit->moveCursor(QTextCursor::End);
        edit->setFocus();
    };
    if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box))
        apply(plain);
    else if (auto *rich = qobject_cast<QTextEdit *>(m_box))
        apply(rich);
}
