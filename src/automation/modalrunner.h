#pragma once

#include <QDialog>

#include <functional>

// How the automation pages show their modal dialogs: the program runs them with
// exec(); a test hands in a function that fills in and answers the dialog.
using ModalRunner = std::function<void(QDialog &)>;

inline void runModal(const ModalRunner &runner, QDialog &dialog)
{
    if (runner)
        runner(dialog);
    else
        dialog.exec();
}
