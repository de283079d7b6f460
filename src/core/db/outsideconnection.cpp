// Outside connections: the description kept in CnnStr and read back.
#include "core/db/outsidedb.h"

#include "core/db/outsidedbtext.h"

#include <QRegularExpression>

using OutsideDbText::braced;

namespace OutsideDbText {

QString braced(const QString &value)
{
    // A value holding ';', '{', '}' or '=', or starting or ending with whitespace, is braced,
    // since splitPairs splits on ';' and trims unbraced values: "a;b" becomes "{a;b}".
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!value.contains(special))
        return value;
    QString v = value;
    // Only '}' is doubled, which splitPairs reads back as one: "x}" becomes "{x}}}".
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

} // namespace OutsideDbText

namespace {

const QString Provider = QStringLiteral("Provider");

QString kindName(OutsideConnection::Kind kind)
{
    switch (kind) {
    case OutsideConnection::Kind::SQLite: return QStringLiteral("SQLite");
    case OutsideConnection::Kind::PostgreSQL: return QStringLiteral("PostgreSQL");
    case OutsideConnection::Kind::Odbc: return QStringLiteral("ODBC");
    }
    // Reached only for a kind outside the three cases, which gets an empty name.
    return {};
}

// "Key=value;Key={va;lue}" into pairs, in order; nullopt when damaged.
std::optional<QList<std::pair<QString, QString>>> splitPairs(const QString &text)
{
    QList<std::pair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        // Separators and spaces between pairs are skipped, so ";;Key=v;" parses as one pair.
        if (text.at(i) == QLatin1Char(';') || text.at(i).isSpace()) {
            ++i;
            continue;
        }
        // A key with no '=' after it makes the whole text damaged.
        const int eq = int(text.indexOf(QLatin1Char('='), i));
        if (eq < 0)
            return std::nullopt;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    // Inside braces "}}" is a literal '}', and a single '}' closes the value.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        value.append(QLatin1Char('}'));
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.append(text.at(i++));
            }
            if (!closed)
                return std::nullopt;
            while (i < n && text.at(i).isSpace())
                ++i;
            // After the closing brace only spaces, then ';' or the end, may follow: "{a}b" is
            // refused.
            if (i < n && text.at(i) != QLatin1Char(';'))
                return std::nullopt;
        } else {
            const int semi = int(text.indexOf(QLatin1Char(';'), i));
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i).trimmed();
            // Any brace in an unbraced value marks damage, since braced() would have braced it.
            if (value.contains(QLatin1Char('{')) || value.contains(QLatin1Char('}')))
                return std::nullopt;
            i = end;
        }
        if (key.isEmpty())
            return std::nullopt;
        // Repeated keys are all kept in order, and fromText lets the last one win.
        out.append({key, value});
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// OutsideConnection

QString OutsideConnection::toText() const
{
    QStringList parts{Provider + QLatin1Char('=') + kindName(kind)};
    auto add = [&parts](const char *key, const QString &value) {
        // Empty fields are left out, so fromText leaves them at their defaults.
        if (!value.isEmpty())
            parts << QLatin1String(key) + QLatin1Char('=') + braced(value);
    };
    switch (kind) {
    case Kind::SQLite:
        add("File", file);
        break;
    case Kind::PostgreSQL:
        add("Host", host);
        // A port of 0 or less is left out; fromText refuses such a port anyway.
        if (port > 0)
            add("Port", QString::number(port));
        add("Database", database);
        add("User", user);
        break;
    case Kind::Odbc:
        add("DSN", dsn);
        add("Driver", driver);
        add("File", file);
        add("User", user);
        break;
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<OutsideConnection> OutsideConnection::fromText(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<OutsideConnection> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto pairs = splitPairs(text);
    // Empty text, or only separators, cannot be read.
    if (!pairs || pairs->isEmpty())
        return fail(QStringLiteral("Bağlantı tanımı okunamıyor."));
    OutsideConnection c;
    bool haveProvider = false;
    for (const auto &[key, value] : *pairs) {
        // Keys are matched without regard to case, as are the provider names.
        const QString k = key.toLower();
        if (k == QLatin1String("provider")) {
            if (value.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::SQLite;
            else if (value.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::PostgreSQL;
            else if (value.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
                c.kind = Kind::Odbc;
            else
                return fail(QStringLiteral("Bilinmeyen veri kaynağı türü: %1").arg(value));
            haveProvider = true;
        } else if (k == QLatin1String("file")) {
            c.file = value;
        } else if (k == QLatin1String("host")) {
            c.host = value;
        } else if (k == QLatin1String("port")) {
            bool ok = false;
            c.port = value.toInt(&ok);
            // "abc", "0" and "70000" are all refused.
            if (!ok || c.port <= 0 || c.port > 65535)
                return fail(QStringLiteral("Geçersiz port numarası: %1").arg(value));
        } else if (k == QLatin1String("database")) {
            c.database = value;
        } else if (k == QLatin1String("dsn")) {
            c.dsn = value;
        } else if (k == QLatin1String("driver")) {
            c.driver = value;
        } else if (k == QLatin1String("user")) {
            c.user = value;
        } else {
            // A password (or anything else) never travels in the description.
            return fail(QStringLiteral("Bağlantı tanımında bilinmeyen alan: %1").arg(key));
        }
    }
    // Fields with no Provider among them still fail.
    if (!haveProvider)
        return fail(QStringLiteral("Bağlantı tanımında veri kaynağı türü yok."));
    return c;
}

bool OutsideConnection::mayNeedPassword() const
{
    // A SQLite file never asks; the other kinds ask only when a user is named.
    return kind != Kind::SQLite && !user.isEmpty();
}
