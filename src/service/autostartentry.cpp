#include "service/autostartentry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// The escapes of a desktop entry's string values (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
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
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

// The value of `key` in the [Desktop Entry] group; null when absent.
QString desktopValue(const QString &content, const QString &key)
{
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

QString AutostartEntry::program() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString content = QString::fromUtf8(file.readAll());
    return firstExecArgument(desktopValue(content, QStringLiteral("Exec")));
}

bool AutostartEntry::write(const QString &name, const QString &program, QString *error) const
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString content = QLatin1String("[Desktop Entry]\n")
                            + QLatin1String("Type=Application\n")
                            + QLatin1String("Name=") + escapeValue(name) + QLatin1Char('\n')
                            + QLatin1String("Exec=") + escapeValue(quoteExecArgument(program)) + QLatin1Char('\n')
                            + QLatin1String("Terminal=false\n");
    file.write(content.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString AutostartEntry::quoteExecArgument(const QString &argument)
{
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

QString AutostartEntry::firstExecArgument(const QString &execValue)
{
    const QString value = execValue.trimmed();
    QString arg;
    if (value.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < value.size())
                arg.append(value.at(++i));
            else
                arg.append(c);
        }
        if (i == value.size()) // no closing quote: not a command line we can read
            return {};
    } else {
        arg = value.section(QLatin1Char(' '), 0, 0);
    }
    arg.replace(QLatin1String("%%"), QLatin1String("%"));
    return arg;
}
