/*
 * Gives TEXTORIA_HOME, made absolute, when it is set and not empty, else the program's folder;
 * filePath joins a name onto it.
 */
#include "core/platform/datafolder.h"

#include <QCoreApplication>
#include <QDir>

namespace DataFolder {

QString path()
{
    const QString home = qEnvironmentVariable("TEXTORIA_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString filePath(const QString &name)
{
    return QDir(path()).filePath(name);
}

} // namespace DataFolder
