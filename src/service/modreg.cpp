/*
 * Maps the registry-style calls of the log-on registration onto one XDG autostart entry,
 * pellora.desktop. Only the run-list key with Pellora's value name, compared without regard to
 * case, reaches the entry. Any other key reads its default and ignores writes. RegisterAtLogon
 * rewrites the entry unless it already starts this program on this data folder. LogonDataFolder
 * gives the folder the entry should carry.
 */
#include "service/modreg.h"

#include "service/autostartentry.h"

#include <QDir>
#include <QFileInfo>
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
    // An entry that names no program reads like a missing one and gives the default.
    return program.isEmpty() ? defaultText : program;
}

void RegWriteString(RootKey, const QString &keyPath, const QString &valueName, const QString &data)
{
    const auto entry = entryFor(keyPath, valueName);
    if (!entry)
        return;
    QString error;
    // A failed write is only logged; the caller learns nothing of it.
    if (!entry->write(valueName, data, {}, &error))
        qCWarning(lcModReg) << "log-on entry not written:" << error;
}

} // namespace ModReg

namespace {
bool samePath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing program never
    // matches, not even another missing path.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

QString RegisterAtLogon(const QString &programPath, const QString &dataFolder)
{
    const AutostartEntry entry(QStringLiteral("pellora.desktop"));
    // An entry left by a moved or removed installation, or one that would start
    // another program or this one on another data.mdb, starts this one instead.
    if (samePath(entry.program(), programPath) && entry.dataFolder() == dataFolder)
        return {};
    QString error;
    if (entry.write(ModReg::PelloraValueName, programPath, dataFolder, &error))
        return {};
    qCWarning(lcModReg) << "log-on entry not written:" << error;
    // Reached only when the write failed; the empty returns above mean the entry is in place.
    return QStringLiteral("Oturum açılışında Pellora'yı başlatan kayıt (%1) yazılamadı: %2 Önceki kayıt olduğu gibi "
                          "duruyor; Pellora bir sonraki oturum açılışında bu konumdan başlamayabilir.")
        .arg(QDir::toNativeSeparators(entry.filePath()), error);
}

QString LogonDataFolder(const QString &programPath, const QString &dataFolder)
{
    const QString programFolder = QFileInfo(programPath).absolutePath();
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    // When the data folder does not exist, its canonical path is empty and plain absolute paths
    // are compared instead. With the program at /opt/p/pellora, data folder /opt/p gives "" and
    // /srv/d gives its own path.
    if (canonical.isEmpty() ? QDir(dataFolder).absolutePath() == programFolder
                            : canonical == QFileInfo(programFolder).canonicalFilePath())
        return {};
    return canonical.isEmpty() ? QDir(dataFolder).absolutePath() : canonical;
}
