#pragma once

#include "core/platform/shell.h"

// Shell on QProcess (our own programs) and QDesktopServices (files, web pages).
class DesktopShell : public Shell
{
public:
    bool startProgram(const QString &program, const QStringList &arguments) override;
    bool openFile(const QString &path) override;
    bool openUrl(const QUrl &url) override;
};
