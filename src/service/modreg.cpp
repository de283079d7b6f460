#include "service/modreg.h"

#include "service/autostartentry.h"

#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcModReg, "pellora.logon")

namespace ModReg {

namespace {
// The autostart entry that stands for a value of the run list.
std::optional<AutostartEntry> entryFor(const QString &keyPath, const QString &valueName)
{
    if (keyPath.compare(RunKeyPath, Qt::CaseInsensitive) != 0
        || valueName.compare(PelloraValueName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return AutostartEntry(QStringLiteral("pellora.desktop"));
}
} // namespace

QString RegReadString(RootKey, const QString &keyPath, const QString &valueName, const QString &defaultText)
{
    const auto entry = entryFor(keyPath, valueName);
    if (!entry)
        return defaultText;
    const QString program = entry->program();
    return program.isEmpty() ? defaultText : program;
}

void RegWriteString(RootKey, const QString &keyPath, const QString &valueName, const QString &data)
{
    const auto entry = entryFor(keyPath, valueName);
    if (!entry)
        return;
    QString error;
    if (!entry->write(valueName, data, &error))
        qCWarning(lcModReg) << "log-on entry not written:" << error;
}

} // namespace ModReg

void RegisterAtLogon(const QString &programPath)
{
    using namespace ModReg;
    if (RegReadString(HKEY_LOCAL_MACHINE, RunKeyPath, PelloraValueName, QString()).isEmpty())
        RegWriteString(HKEY_LOCAL_MACHINE, RunKeyPath, PelloraValueName, programPath);
}
