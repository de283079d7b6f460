#pragma once

#include "core/platform/prompt.h"

class QWidget;

// Prompt on real Qt message boxes and file dialogs, each opened over the window
// the user is in: the modal dialog on top when there is one, else the active
// window, else the parent given here.
class QtPrompt : public Prompt
{
public:
    explicit QtPrompt(QWidget *parent = nullptr) : m_parent(parent) {}

    Answer message(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &folder) override;
    QString inputText(const QString &text, const QString &title, const QString &defaultText, bool masked) override;

private:
    QWidget *owner() const;

    QWidget *m_parent = nullptr;
};
