#pragma once

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTest>
#include <QWidget>

// A user without a mouse, as the tests of whole windows play one.
namespace Keyboard {

inline QWidget *focused()
{
    return QApplication::focusWidget();
}

// What a screen reader says a control is called. A combo box's accessible name is
// its current text on this platform (the reader takes its name from its label
// through the label relation), so there its own name or its label counts.
inline QString readerName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return {};
    if (!qobject_cast<QComboBox *>(w))
        return iface->text(QAccessible::Name).trimmed();
    if (!w->accessibleName().trimmed().isEmpty())
        return w->accessibleName().trimmed();
    for (const auto &[label, relation] : iface->relations(QAccessible::Label)) {
        if (!label->text(QAccessible::Name).trimmed().isEmpty())
            return label->text(QAccessible::Name).trimmed();
    }
    return {};
}

// A control as a failure message names it.
inline QString describe(QWidget *w)
{
    return QStringLiteral("%1 (%2, %3x%4, in %5)")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
        .arg(w->width())
        .arg(w->height())
        .arg(w->window()->objectName());
}

// Every Tab stop passed by tabTo that a user cannot see or a screen reader cannot
// name; a test of whole windows fails when it is not empty.
inline QStringList &unnamedStops()
{
    static QStringList stops;
    return stops;
}

inline void noteStop(QWidget *w)
{
    if (w && (!w->isVisible() || readerName(w).isEmpty()) && !unnamedStops().contains(describe(w)))
        unnamedStops() << describe(w);
}

// Presses Tab until `target` has the focus, as a user watching the screen would;
// false when `presses` Tabs never reach it.
inline bool tabTo(QWidget *target, int presses = 120)
{
    for (int i = 0; i < presses && focused() != target; ++i) {
        if (!focused())
            return false;
        noteStop(focused());
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    noteStop(focused());
    return focused() == target;
}

// Tab once round the window from the control focused now: every stop met. The
// round ends when the focus comes back to where it began after it has left (a
// control that kept the focus for a Tab would otherwise end it at once).
inline QList<QWidget *> tabRound(int presses = 200)
{
    QList<QWidget *> stops;
    QWidget *start = focused();
    bool left = false;
    for (int i = 0; i < presses && focused(); ++i) {
        stops << focused();
        QTest::keyClick(focused(), Qt::Key_Tab);
        left = left || focused() != start;
        if (left && focused() == start)
            break;
    }
    return stops;
}

} // namespace Keyboard
