#include "import/oldmdbreader.h"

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

// Builds the result from the answer, line by line; false for a line out of place.
class AnswerReader
{
public:
    explicit AnswerReader(const QStringList &asked) : m_asked(asked) {}

    bool take(QByteArrayView line)
    {
        if (m_ended || line.isEmpty())
            return false;
        const QList<QByteArray> f = HelperProcess::fields(line);
        const QByteArray &tag = f.at(0);
        if (tag == "j") {
            if (m_result.jetVersion != 0 || f.size() != 2 || (f.at(1) != "3" && f.at(1) != "4"))
                return false;
            m_result.jetVersion = f.at(1).toInt();
            return true;
        }
        if (m_result.jetVersion == 0)
            return false;
        if (tag == "t" || tag == "m") {
            // Tables come in the order asked, each once.
            const qsizetype next = m_result.tables.size();
            if (f.size() != 2 || next >= m_asked.size() || QString::fromUtf8(f.at(1)) != m_asked.at(next))
                return false;
            m_result.tables.append(tag == "t" ? std::optional<OldMdbTable>(OldMdbTable()) : std::nullopt);
            m_kinds.clear();
            m_columnsDone = false;
            return true;
        }
        if (tag == "e") {
            m_ended = f.size() == 1 && m_result.tables.size() == m_asked.size();
            return m_ended;
        }
        if (m_result.tables.isEmpty() || !m_result.tables.last())
            return false;
        OldMdbTable &table = *m_result.tables.last();
        if (tag == "c") {
            if (m_columnsDone || f.size() != 3 || f.at(1).size() != 1 || !QByteArrayView("TDBVX").contains(f.at(1).at(0)))
                return false;
            m_kinds.append(f.at(1).at(0));
            table.columns.append(QString::fromUtf8(f.at(2)));
            return true;
        }
        if (tag == "r") {
            m_columnsDone = true;
            if (f.size() != m_kinds.size() + 1)
                return false;
            QVariantList row;
            row.reserve(m_kinds.size());
            for (qsizetype i = 0; i < m_kinds.size(); ++i) {
                const QByteArray &cell = f.at(i + 1);
                if (cell == "-")
                    row.append(QVariant());
                else if (cell.startsWith('='))
                    row.append(textOf(cell.mid(1), m_kinds.at(i), m_result.jetVersion == 3));
                else
                    return false;
            }
            table.rows.append(std::move(row));
            return true;
        }
        return false;
    }

    bool complete() const { return m_ended; }
    OldMdbReader::Result &result() { return m_result; }

private:
    const QStringList &m_asked;
    OldMdbReader::Result m_result;
    QList<char> m_kinds;
    bool m_columnsDone = false;
    bool m_ended = false;
};

} // namespace

QString OldMdbReader::helperPath(const Options &options)
{
    return options.helper.isEmpty() ? HelperProcess::besideProgram(QStringLiteral("mdbread")) : options.helper;
}

std::optional<OldMdbReader::Result> OldMdbReader::read(const QString &path, const QStringList &tableNames)
{
    m_error.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        m_error = QStringLiteral("Dosya bulunamadı: %1").arg(path);
        return std::nullopt;
    }
    HelperProcess::Options options;
    options.timeoutMs = m_options.timeoutMs;
    options.maxAnswerBytes = m_options.maxAnswerBytes;
    options.yield = m_options.yield;
    AnswerReader answer(tableNames);
    const HelperProcess::Result run =
        HelperProcess::run(helperPath(m_options), QStringList{path} + tableNames, options,
                           [&answer](QByteArrayView line) { return answer.take(line); });
    switch (run.end) {
    case HelperProcess::End::Exited:
        if (run.exitCode == 0 && answer.complete())
            return std::move(answer.result());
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
    return std::nullopt;
}
