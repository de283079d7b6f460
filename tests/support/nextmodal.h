#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Runs `then` on the next modal dialog that opens (a command that shows one
// waits in it, so the test answers it from the event loop).
inline void onNextModal(QObject *owner, std::function<void(QDialog *)> then)
{
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, then] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (dialog && dialog->isVisible() && dialog->isModal()) {
                poll->stop();
                poll->deleteLater();
                then(dialog);
                return;
            }
        }
    });
    poll->start(10);
}
