/*
 * Makes text from data show literally through an application-wide event filter. When a widget is
 * polished, any label that is not Qt's own tool tip window is set to plain text. A tool tip event
 * is taken over: the text comes from the widget, or from the model item under the pointer in an
 * item view's viewport. It is then shown escaped through toolTip().
 */
#include "ui/plaintext.h"

#include "ui/appfilter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace PlainText {

namespace {

class PlainTextFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            plainLabel(watched);
            // Polish is never consumed, so Qt's own polishing still runs.
            return false;
        case QEvent::ToolTip:
            return showToolTip(watched, static_cast<QHelpEvent *>(event));
        default:
            return false;
        }
    }

private:
    static void plainLabel(QObject *watched)
    {
        auto *label = qobject_cast<QLabel *>(watched);
        // Qt's own tool tip window is a label too: it gets our escaped paragraph.
        if (label && label->windowType() != Qt::ToolTip)
            label->setTextFormat(Qt::PlainText);
    }

    static bool showToolTip(QObject *watched, QHelpEvent *help)
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        QString text = widget->toolTip();
        if (text.isEmpty()) {
            // An item view asks its model for the tip of the item under the pointer.
            auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
            // Only a view's viewport receives tool tip events at item positions; other widgets
            // without a tip are left to Qt.
            if (!view || view->viewport() != widget)
                return false;
            const QModelIndex index = view->indexAt(help->pos());
            text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
            if (text.isEmpty()) {
                // Hiding and consuming the event clears a tip left from another item, and keeps Qt
                // from showing one of its own.
                QToolTip::hideText();
                return true;
            }
        }
        QToolTip::showText(help->globalPos(), toolTip(text), widget, QRect(), widget->toolTipDuration());
        return true;
    }
};

} // namespace

void install(QCoreApplication *app)
{
    installAppFilter<PlainTextFilter>(app);
}

QString noShortcut(const QString &text)
{
    QString out = text;
    // For example "A&B" becomes "A&&B", which a button shows as "A&B".
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString toolTip(const QString &text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace PlainText
