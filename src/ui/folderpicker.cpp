/*
 * Asks for a folder through `prompt`, stores it in the shared static path with native separators,
 * and returns that path, which stays unchanged when cancelled.
 */
#include "ui/folderpicker.h"

#include "core/platform/prompt.h"

#include <QDir>

QString frmKlasorSec::pick(Prompt &prompt, const QString &startFolder)
{
    const QString start = startFolder.isEmpty() ? QDir::currentPath() : startFolder;
    const QString chosen = prompt.existingFolder(QStringLiteral("Klasör Seç"), start);
    if (!chosen.isEmpty())
        strKlasorYolu = QDir::toNativeSeparators(chosen);
    return strKlasorYolu;
}
