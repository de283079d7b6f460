/*
 * Reads and writes a desktop autostart entry in the XDG autostart folder. write builds an Exec
 * line from the quoted program, prefixed with "env TEXTORIA_HOME=folder" when a data folder is
 * given. It keeps the Hidden and X-GNOME-Autostart-enabled keys of the file it replaces and writes
 * through AtomicFile. command splits the existing file's Exec value back into arguments. program
 * and dataFolder pick the program and the TEXTORIA_HOME value out of them, skipping env's
 * NAME=value assignments. Two layers of escaping apply: quoteExecArgument for the command line and
 * escapeValue for the string value, undone in reverse order by desktopValue and execArguments.
 */
#include "service/autostartentry.h"

#include "core/platform/atomicfile.h"

#include <QDir>
#include <QFile>

namespace {
// The escapes of a desktop entry's string values (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is. Otherwise the
        // pair is consumed, for example "a\sb" becomes "a b".
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        default: out.append(next); break; // "\\" and anything unknown: the character itself
        }
    }
    return out;
}

QString escapeValue(const QString &value)
{
    // Only backslashes are doubled: a quoted \" from quoteExecArgument is stored as \\" and read
    // back as \" by unescapeValue.
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

// The value of `key` in the [Desktop Entry] group; null when absent.
QString desktopValue(const QString &content, const QString &key)
{
    // Keys before any group header or in other groups are ignored. The first matching line in
    // [Desktop Entry] wins, and comment lines are skipped.
    bool inMainGroup = false;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != key)
            continue;
        return unescapeValue(line.mid(eq + 1).trimmed());
    }
    return QString();
}
} // namespace

AutostartEntry::AutostartEntry(QString fileName, QString folder)
    : m_fileName(std::move(fileName)), m_folder(std::move(folder))
{
}

QString AutostartEntry::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules say to ignore a relative path.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QLatin1String("/.config");
    return QDir(config).filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::filePath() const
{
    return QDir(m_folder).filePath(m_fileName);
}

QString AutostartEntry::readContent() const
{
    QFile file(filePath());
    // A missing or unreadable file gives empty content, so every value read from it is absent.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

namespace {
const QString HomeVariable = QStringLiteral("TEXTORIA_HOME");

// `NAME=value` of an env argument list; false for anything else.
bool isAssignment(const QString &argument)
{
    const qsizetype eq = argument.indexOf(QLatin1Char('='));
    // "A=b" counts, while "=b" and options such as "-u" do not.
    return eq > 0 && !argument.startsWith(QLatin1Char('-'));
}
} // namespace

std::optional<QStringList> AutostartEntry::command() const
{
    const auto args = execArguments(desktopValue(readContent(), QStringLiteral("Exec")));
    // nullopt when there is no Exec key, when a quote is left open, or when no argument remains.
    if (!args || args->isEmpty())
        return std::nullopt;
    return args;
}

QString AutostartEntry::program() const
{
    const auto args = command();
    if (!args)
        return {};
    qsizetype i = 0;
    // Skips env and its assignments. ["env", "TEXTORIA_HOME=/x", "/usr/bin/app"] gives
    // "/usr/bin/app", and ["env", "A=1"] gives an empty string.
    if (args->first() == QLatin1String("env")) {
        for (i = 1; i < args->size() && isAssignment(args->at(i)); ++i) {
        }
    }
    return i < args->size() ? args->at(i) : QString();
}

QString AutostartEntry::dataFolder() const
{
    const auto args = command();
    // Read only from the env form. The search stops at the first argument that is no assignment,
    // and the first TEXTORIA_HOME wins.
    if (!args || args->first() != QLatin1String("env"))
        return {};
    const QString prefix = HomeVariable + QLatin1Char('=');
    for (qsizetype i = 1; i < args->size() && isAssignment(args->at(i)); ++i) {
        if (args->at(i).startsWith(prefix))
            return args->at(i).mid(prefix.size());
    }
    return {};
}

bool AutostartEntry::write(const QString &name, const QString &program, const QString &dataFolder,
                           QString *error) const
{
    // Read before anything is written, so the keys the user set survive the rewrite.
    const QString old = readContent();
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("Klasör oluşturulamadı: %1").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    QString exec;
    // Without a data folder the Exec line holds only the quoted program.
    if (!dataFolder.isEmpty())
        exec = QLatin1String("env ") + quoteExecArgument(HomeVariable + QLatin1Char('=') + dataFolder)
               + QLatin1Char(' ');
    exec += quoteExecArgument(program);
    QString content = QLatin1String("[Desktop Entry]\n")
                      + QLatin1String("Type=Application\n")
                      + QLatin1String("Name=") + escapeValue(name) + QLatin1Char('\n')
                      + QLatin1String("Exec=") + escapeValue(exec) + QLatin1Char('\n')
                      + QLatin1String("Terminal=false\n");
    // The user switched the entry off in the desktop's settings: a new path keeps it off.
    for (const QString key : {QStringLiteral("Hidden"), QStringLiteral("X-GNOME-Autostart-enabled")}) {
        // A null value means the key was absent from the old file, so it is not written.
        const QString value = desktopValue(old, key);
        if (!value.isNull())
            content += key + QLatin1Char('=') + escapeValue(value) + QLatin1Char('\n');
    }
    return AtomicFile::write(filePath(), content.toUtf8(), error);
}

QString AutostartEntry::quoteExecArgument(const QString &argument)
{
    // Every argument is double-quoted, whatever it holds: 50% becomes "50%%", and a"b becomes
    // "a\"b".
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        switch (c.unicode()) {
        case '"': case '`': case '$': case '\\':
            out.append(QLatin1Char('\\'));
            out.append(c);
            break;
        case '%': // a lone % would start a field code
            out.append(QLatin1String("%%"));
            break;
        default:
            out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

std::optional<QStringList> AutostartEntry::execArguments(const QString &execValue)
{
    QStringList args;
    const QString value = execValue.trimmed();
    qsizetype i = 0;
    // Arguments are split at spaces only; tabs stay inside an argument. A blank value gives an
    // empty list.
    while (i < value.size()) {
        if (value.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        QString arg;
        if (value.at(i) == QLatin1Char('"')) {
            for (++i; i < value.size() && value.at(i) != QLatin1Char('"'); ++i) {
                // Inside quotes a backslash takes the next character literally; unquoted arguments
                // keep their backslashes.
                if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                arg.append(value.at(i));
            }
            if (i == value.size()) // no closing quote: not a command line we can read
                return std::nullopt;
            // Steps past the closing quote. Text right after it starts a new argument: "a"b gives
            // a and b.
            ++i;
        } else {
            for (; i < value.size() && value.at(i) != QLatin1Char(' '); ++i)
                arg.append(value.at(i));
        }
        // %% is turned back into % after unquoting, in quoted and unquoted arguments alike.
        arg.replace(QLatin1String("%%"), QLatin1String("%"));
        args.append(arg);
    }
    return args;
}
