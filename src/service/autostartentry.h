#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One XDG autostart entry of the current user: a desktop file in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset) whose Exec line
// starts one program, through `env TEXTORIA_HOME=...` when the program works on
// a data folder other than its own. It stands in for a value of the registry's
// run-at-log-on list.
class AutostartEntry
{
public:
    explicit AutostartEntry(QString fileName, QString folder = defaultFolder());

    static QString defaultFolder();
    QString filePath() const;

    // The program that the Exec line starts (after `env` and its assignments); ""
    // when the file, its Exec line or the program is missing or cannot be read.
    QString program() const;
    // The TEXTORIA_HOME that the Exec line sets; "" when it sets none.
    QString dataFolder() const;

    // Writes the entry (Name, Exec with every argument quoted) over whatever was
    // there; `dataFolder` goes in only when not empty. A user's switch-off of the
    // old entry (Hidden, X-GNOME-Autostart-enabled) is carried over.
    bool write(const QString &name, const QString &program, const QString &dataFolder = {},
               QString *error = nullptr) const;

    // The desktop-entry forms of one Exec argument and of a whole Exec value, both ways.
    static QString quoteExecArgument(const QString &argument);
    // nullopt when a quote is not closed.
    static std::optional<QStringList> execArguments(const QString &execValue);

    // The Exec line's arguments; nullopt when there is none that can be read.
    std::optional<QStringList> command() const;

private:
    QString readContent() const;

    QString m_fileName;
    QString m_folder;
};
