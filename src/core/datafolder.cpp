/*
 * Locates the data folder, which is the TEXTORIA_HOME environment variable when it is set and
 * otherwise the program's folder, and builds file paths inside it.
 */
#include "datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

QString safeChild(const QString &folder, const QString &name)
{
    QString cleaned = name;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Separators, wildcards and control characters each become '_', so "a/b" yields "a_b"; the
    // final check rejects any result whose parent is not the folder itself.
    for (QChar &c : cleaned) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return {};
    const QString base = QDir(folder).absolutePath();
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + cleaned);
    if (QFileInfo(full).absolutePath() != base)
        return {};
    return full;
}

} // namespace DataFolder
