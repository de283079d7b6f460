#include "shell/signalclose.h"

#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "ui/windowlife.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTextStream>

#include <cstring>

SignalClose::SignalClose(TextoriaApp &app, QObject *parent) : QObject(parent), m_app(app) {}

void SignalClose::close(int signalNumber)
{
    if (m_signal != 0)
        return; // the close is under way
    m_signal = signalNumber;
    WindowLife::programEnds();
    QTextStream(stderr) << QStringLiteral("Textoria kapanıyor (%1).").arg(QString::fromLocal8Bit(::strsignal(signalNumber)))
                        << Qt::endl;
    // First what would be lost with the process.
    m_app.writeHeld();
    QCoreApplication::instance()->installEventFilter(this);
    // The windows close as the user closes them, a box's loop ends with its box,
    // and then every event loop; nothing waits for an answer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
                    dialog->reject();
            }
            if (frmMain *main = m_app.mainWindow())
                main->close();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool SignalClose::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow())
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
