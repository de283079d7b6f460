#include "core/sheets/xlsbook.h"

#include "core/platform/helperprocess.h"
#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"

namespace {

int indexOf(const QByteArray &field, int limit)
{
    bool ok = false;
    const int n = field.toInt(&ok);
    return ok && n >= 0 && n < limit ? n : -1;
}

} // namespace

XlsBook::XlsBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_path(path), m_options(options)
{
}

XlsBook::Failure XlsBook::open()
{
    QStringList names;
    const Failure failure = run({QStringLiteral("--sheets"), m_path}, [&names](QByteArrayView line) {
        const QList<QByteArray> f = HelperProcess::fields(line);
        if (f.size() != 2 || f.at(0) != "s")
            return false;
        names.append(QString::fromUtf8(f.at(1)));
        return true;
    });
    if (failure != Failure::None)
        return failure;
    if (names.isEmpty())
        return Failure::Corrupt;
    m_sheetNames = names;
    return Failure::None;
}

XlsBook::Failure XlsBook::readCells(int index,
                                    const std::function<bool(int line, int column, QString text)> &onCell)
{
    return run({QStringLiteral("--sheet"), QString::number(index), m_path}, [&onCell](QByteArrayView line) {
        const QList<QByteArray> f = HelperProcess::fields(line);
        if (f.size() != 5 || f.at(0) != "c" || f.at(3).size() != 1)
            return false;
        const int row = indexOf(f.at(1), CellFormat::MaxRows);
        const int column = indexOf(f.at(2), CellFormat::MaxColumns);
        if (row < 0 || column < 0)
            return false;
        const QString value = QString::fromUtf8(f.at(4));
        QString text;
        switch (f.at(3).at(0)) {
        case 'i': text = CellFormat::numberText(value); break;
        case 'f': {
            bool ok = false;
            const double number = f.at(4).toDouble(&ok);
            if (!ok)
                return false;
            text = CellFormat::numberText(number);
            break;
        }
        case 't': text = value; break;
        case 'd': text = CellFormat::isoDateText(value); break;
        default: return false;
        }
        return onCell(row, column, std::move(text));
    });
}

XlsBook::Failure XlsBook::readSheet(int index, SpreadsheetReader::Table *table)
{
    TableBuilder builder;
    const Failure failure = readCells(index, [&builder](int line, int column, QString text) {
        builder.setCell(line, column, std::move(text));
        return true;
    });
    if (failure != Failure::None)
        return failure;
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}

XlsBook::Failure XlsBook::readRows(int index, const SpreadsheetReader::RowSink &sink)
{
    RowAssembler rows(sink);
    const Failure failure = readCells(index, [&rows](int line, int column, QString text) {
        return rows.add(line, column, std::move(text)); // out of order: a garbled answer
    });
    if (rows.stopped())
        return Failure::None; // the sink had enough; the helper was stopped
    if (failure != Failure::None)
        return failure;
    return rows.finish() || rows.stopped() ? Failure::None : Failure::Corrupt;
}

XlsBook::Failure XlsBook::run(const QStringList &args, const std::function<bool(QByteArrayView)> &onLine)
{
    HelperProcess::Options options;
    options.timeoutMs = m_options.xlsTimeoutMs;
    options.maxAnswerBytes = m_options.maxPartBytes;
    options.yield = m_options.yield;
    const HelperProcess::Result result =
        HelperProcess::run(SpreadsheetReader::xlsHelperPath(m_options), args, options, onLine);
    switch (result.end) {
    case HelperProcess::End::Missing: return Failure::NoHelper;
    case HelperProcess::End::TooLarge: return Failure::TooLarge;
    case HelperProcess::End::Exited: break;
    default: return Failure::Corrupt; // a crash, a hang or a garbled answer: damage in the file
    }
    switch (result.exitCode) {
    case 0: return Failure::None;
    case 3: return Failure::PasswordProtected;
    case 4: return Failure::Unreadable;
    default: return Failure::Corrupt;
    }
}
