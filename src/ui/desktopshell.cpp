/*
 * Implements Shell: programs start detached through QProcess, and files and web addresses open
 * through QDesktopServices; each call returns whether the start succeeded.
 */
#include "ui/desktopshell.h"

#include <QDesktopServices>
#include <QProcess>

bool DesktopShell::startProgram(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool DesktopShell::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
