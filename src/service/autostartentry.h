#pragma once

#include <QString>

// One XDG autostart entry of the current user: a desktop file in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset) whose Exec line
// starts one program without arguments. It stands in for a value of the
// registry's run-at-log-on list.
class AutostartEntry
{
public:
    explicit AutostartEntry(QString fileName, QString folder = defaultFolder());

    static QString defaultFolder();
    QString filePath() const;

    // The program that the Exec line starts; "" when the file, its Exec line or
    // its first argument is missing or cannot be read.
    QString program() const;
    // Writes the entry (Name, Exec with the program quoted) over whatever was there.
    bool write(const QString &name, const QString &program, QString *error = nullptr) const;

    // The desktop-entry forms of one Exec argument, both ways.
    static QString quoteExecArgument(const QString &argument);
    static QString firstExecArgument(const QString &execValue);

private:
    QString m_fileName;
    QString m_folder;
};
