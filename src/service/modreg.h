#pragma once

#include <QString>

// The registry access of the log-on registration, over XDG autostart entries.
//
// Only the run-at-log-on list has a place here: each of its values is one
// autostart entry of the current user (a desktop session starts programs per
// user; there is no machine-wide list it would read without root rights), and a
// value's data is the program its Exec line starts. Reads of any other key give
// the default; writes to any other key do nothing.
namespace ModReg {

enum RootKey : quint32 {
    HKEY_CURRENT_USER = 0x80000001,
    HKEY_LOCAL_MACHINE = 0x80000002,
};

inline const QString RunKeyPath = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString PelloraValueName = QStringLiteral("Textoria Pellora");

// The value's text, or `defaultText` when the key or value is missing or unreadable.
QString RegReadString(RootKey root, const QString &keyPath, const QString &valueName, const QString &defaultText);
// Creates the value (and its folder) or replaces it; failures are ignored, as the
// next start simply tries again.
void RegWriteString(RootKey root, const QString &keyPath, const QString &valueName, const QString &data);

} // namespace ModReg

// The log-on step of every normal start: makes the log-on entry start this program
// on this data folder. An entry that already does is left alone; one that is
// missing, unreadable, names a program that is gone or another program, or
// another data folder, is written anew (a user's switch-off of it stays).
// `dataFolder` is "" when the program works on its own folder. An entry that
// cannot be written (a full disk) keeps the old one byte for byte; the reason,
// in the program's words, is returned ("" when in place).
QString RegisterAtLogon(const QString &programPath, const QString &dataFolder = {});

// The data folder the log-on entry must carry: "" when `dataFolder` is the
// program's own folder (where the program looks by default), else its full path.
QString LogonDataFolder(const QString &programPath, const QString &dataFolder);
