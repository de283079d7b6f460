#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

// The placeholder menu: a pop-up of field captions whose choice inserts
// "[##" caption "##]" at the caret of the calling page's message box.
//
// One menu serves the whole program; each page that uses it fills its items
// when it loads and pops it up for its own box. Page changes close it.
class frmPop : public QObject
{
    Q_OBJECT
public:
    static frmPop &instance();
    // Closes the menu and forgets the page and box (a page change).
    static void closeMenu();

    // The text with the placeholder for `caption` put in at `caret`; the caret
    // goes to the end. A selection is kept: the placeholder goes in front of it.
    static QString insertPlaceholder(const QString &text, int caret, const QString &caption);

    void setItems(const QStringList &captions);
    QStringList items() const;
    // Pops the menu up at `globalPos` for `box` (a QLineEdit, QTextEdit or QPlainTextEdit).
    void popup(QWidget *page, QWidget *box, const QPoint &globalPos);
    // Where the menu of `button` opens: at the pointer when the button was
    // clicked (the pointer is on it), under the button when a key pressed it.
    static QPoint placeFor(const QWidget *button);
    // What choosing an item does; public for keyboard-free use and tests.
    void choose(const QString &caption);

    QWidget *frmGelen() const { return m_page; }
    QWidget *txtGelen() const { return m_box; }
    QMenu *menu() const { return m_menu; }

private:
    explicit frmPop(QObject *parent = nullptr);
    QMenu *m_menu = nullptr; // mnuGizli
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_box;
};
