/*
 * Each call appends its kind, target and arguments to calls, starts nothing, and reports the
 * shared result field.
 */
#include "core/platform/shell.h"

bool RecordingShell::startProgram(const QString &program, const QStringList &arguments)
{
    calls.append({QStringLiteral("program"), program, arguments});
    return result;
}

bool RecordingShell::openFile(const QString &path)
{
    calls.append({QStringLiteral("file"), path, {}});
    return result;
}

bool RecordingShell::openUrl(const QUrl &url)
{
    calls.append({QStringLiteral("url"), url.toString(), {}});
    return result;
}
