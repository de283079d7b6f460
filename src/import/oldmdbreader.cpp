#include "import/oldmdbreader.h"

#include "core/platform/chosenfile.h"
#include "core/platform/helperprocess.h"
#include "core/text/textcodec.h"

#include <QFileInfo>

namespace {

// A value in the helper's text form (see mdbread's main.cpp) as the import
// takes it. Jet 3 text comes byte for byte: those files were written on
// Turkish Windows, so their text is Windows-1254 whatever the header says.
QString textOf(const QByteArray &utf8, char kind, bool jet3)
{
    QString text = QString::fromUtf8(utf8);
    switch (kind) {
    case 'T':
        return jet3 ? Windows1254::decode(text.toLatin1()) : text;
    case 'D':
        // Jet's text form of a date without a time of day has no time part.
        if (text.endsWith(QLatin1String(" 00:00:00")))
            text.chop(9);
        return text;
    case 'B':
        return text == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return text;
    }
}

// Takes the answer line by line and hands it on to the sink; false for a line
// out of place (or a sink that stops: stopped()).
class AnswerReader
{
public:
    AnswerReader(const QStringList &asked, const OldMdbReader::Sink &sink) : m_asked(asked), m_sink(sink) {}

    bool take(QByteArrayView line)
    {
        if (m_ended || m_stopped || line.isEmpty())
            return false;
        const QList<QByteArray> f = HelperProcess::fields(line);
        const QByteArray &tag = f.at(0);
        if (tag == "j") {
            if (m_jetVersion != 0 || f.size() != 2 || (f.at(1) != "3" && f.at(1) != "4"))
                return false;
            m_jetVersion = f.at(1).toInt();
            return true;
        }
        if (m_jetVersion == 0)
            return false;
        if (tag == "t" || tag == "m") {
            // Tables come in the order asked, each once.
            if (f.size() != 2 || m_next >= m_asked.size() || QString::fromUtf8(f.at(1)) != m_asked.at(m_next))
                return false;
            if (!columnsDone())
                return false;
            m_current = m_next++;
            m_rows = 0;
            m_open = tag == "t";
            m_kinds.clear();
            m_columns.clear();
            m_columnsDone = false;
            return m_open || give(m_sink.missing, m_current);
        }
        if (tag == "e") {
            if (!columnsDone())
                return false;
            m_ended = f.size() == 1 && m_next == m_asked.size();
            return m_ended;
        }
        if (!m_open)
            return false;
        if (tag == "c") {
            if (m_columnsDone || f.size() != 3 || f.at(1).size() != 1 || !QByteArrayView("TDBVX").contains(f.at(1).at(0)))
                return false;
            m_kinds.append(f.at(1).at(0));
            m_columns.append(QString::fromUtf8(f.at(2)));
            return true;
        }
        if (tag == "r") {
            if (!columnsDone() || f.size() != m_kinds.size() + 1)
                return false;
            m_row.clear();
            m_row.reserve(m_kinds.size());
            for (qsizetype i = 0; i < m_kinds.size(); ++i) {
                const QByteArray &cell = f.at(i + 1);
                if (cell == "-")
                    m_row.append(QVariant());
                else if (cell.startsWith('='))
                    m_row.append(textOf(cell.mid(1), m_kinds.at(i), m_jetVersion == 3));
                else
                    return false;
            }
            ++m_rows;
            return give(m_sink.row, m_current, m_row);
        }
        return false;
    }

    bool complete() const { return m_ended; }
    bool stopped() const { return m_stopped; }
    int table() const { return m_current; }
    qint64 rows() const { return m_rows; }
    int jetVersion() const { return m_jetVersion; }

private:
    // The open table's columns are handed on once, before its first row.
    bool columnsDone()
    {
        if (!m_open || m_columnsDone)
            return true;
        m_columnsDone = true;
        return give(m_sink.table, m_current, m_columns);
    }
    template <typename Callback, typename... Args>
    bool give(const Callback &callback, Args &&...args)
    {
        if (callback && !callback(std::forward<Args>(args)...))
            m_stopped = true;
        return !m_stopped;
    }

    const QStringList &m_asked;
    const OldMdbReader::Sink &m_sink;
    int m_jetVersion = 0;
    qsizetype m_next = 0; // the next asked table
    int m_current = -1;
    qint64 m_rows = 0;    // of the current table, handed on
    bool m_open = false;  // the current table has columns and rows ("t")
    QList<char> m_kinds;
    QStringList m_columns;
    QVariantList m_row;
    bool m_columnsDone = false;
    bool m_ended = false;
    bool m_stopped = false;
};

} // namespace

QString OldMdbReader::helperPath(const Options &options)
{
    return options.helper.isEmpty() ? HelperProcess::besideProgram(QStringLiteral("mdbread")) : options.helper;
}

std::optional<OldMdbReader::Result> OldMdbReader::read(const QString &path, const QStringList &tableNames)
{
    Result result;
    Sink sink;
    sink.table = [&result](int, const QStringList &columns) {
        result.tables.append(OldMdbTable{columns, {}});
        return true;
    };
    sink.missing = [&result](int) {
        result.tables.append(std::nullopt);
        return true;
    };
    sink.row = [&result](int, const QVariantList &row) {
        result.tables.last()->rows.append(row);
        return true;
    };
    if (!stream(path, tableNames, sink))
        return std::nullopt;
    result.jetVersion = m_jetVersion;
    return result;
}

bool OldMdbReader::stream(const QString &path, const QStringList &tableNames, const Sink &sink)
{
    m_error.clear();
    m_stopped = false;
    m_complete = false;
    m_jetVersion = 0;
    m_tableReached = -1;
    m_rowsReached = 0;
    // The helper is handed only a regular file (a pipe would hold it up until
    // its time ran out).
    if (const QString why = ChosenFile::refusal(path); !why.isEmpty()) {
        m_error = why;
        return false;
    }
    if (!QFileInfo(path).isReadable()) {
        m_error = QStringLiteral("\"%1\" dosyasını okuma izniniz yok.").arg(path);
        return false;
    }
    HelperProcess::Options options;
    options.timeoutMs = m_options.timeoutMs;
    options.maxAnswerBytes = m_options.maxAnswerBytes;
    options.maxLineBytes = m_options.maxLineBytes;
    options.yield = m_options.yield;
    bool stopAsked = false;
    if (m_options.stopped)
        options.stopped = [&stopAsked, &asked = m_options.stopped] { return stopAsked = asked(); };
    AnswerReader answer(tableNames, sink);
    const HelperProcess::Result run =
        HelperProcess::run(helperPath(m_options), QStringList{path} + tableNames, options,
                           [&answer](QByteArrayView line) { return answer.take(line); });
    m_jetVersion = answer.jetVersion();
    m_stopped = answer.stopped();
    m_complete = answer.complete();
    m_tableReached = answer.table();
    m_rowsReached = answer.rows();
    if (m_stopped)
        return true;
    // A stop heard after the end line ended a helper that had said all it had.
    if (m_complete && stopAsked)
        return true;
    switch (run.end) {
    case HelperProcess::End::Exited:
        if (run.exitCode == 0 && answer.complete())
            return true;
        m_error = QStringLiteral("Access veri dosyası okunamadı (çıkış kodu %1): %2").arg(run.exitCode).arg(path);
        break;
    case HelperProcess::End::Missing:
        m_error = QStringLiteral("Access dosyalarını okuyan yardımcı program bulunamadı: %1").arg(helperPath(m_options));
        break;
    case HelperProcess::End::Crashed:
        m_error = QStringLiteral("Access veri dosyası okunurken yardımcı program çöktü: %1").arg(path);
        break;
    case HelperProcess::End::TimedOut:
        m_error = QStringLiteral("Access veri dosyası süresi içinde okunamadı: %1").arg(path);
        break;
    case HelperProcess::End::TooLarge:
        m_error = QStringLiteral("Access veri dosyasının içeriği okunabilecek büyüklüğü aşıyor: %1").arg(path);
        break;
    case HelperProcess::End::BadLine:
        m_error = QStringLiteral("Access veri dosyası okunurken bozuk bir yanıt alındı: %1").arg(path);
        break;
    }
    return false;
}
