/*
 * Reads a workbook through an external helper program that answers one tagged line per record.
 * open asks for the sheet names; readCells asks for one sheet and parses its calendar, number
 * formats, styles and cells, turning each number into the text it is shown as. readSheet collects
 * those cells into a table and readRows hands them line by line to a sink, both through readCells.
 * run starts the helper, feeds it stop and yield checks, and maps how it ended to a Failure.
 * m_badNumber is set by readCells and read by readRows right after.
 */
#include "core/sheets/xlsbook.h"

#include "core/platform/helperprocess.h"
#include "core/sheets/cellformat.h"
#include "core/sheets/readticker.h"
#include "core/sheets/tablebuilder.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Gives the field as an integer in [0, limit), or -1 for anything else: "70000" with limit 65536
// gives -1, which callers treat as a bad line.
int indexOf(const QByteArray &field, int limit)
{
    bool ok = false;
    const int n = field.toInt(&ok);
    return ok && n >= 0 && n < limit ? n : -1;
}

// A number as the helper writes it: %.17g, or nan, inf, -inf.
std::optional<double> helperNumber(const QByteArray &field)
{
    if (field == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    // The sign alone tells "-inf" from "inf".
    if (field == "inf" || field == "-inf")
        return field.startsWith('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool ok = false;
    const double number = field.toDouble(&ok);
    // Anything else must parse to a finite number, so infinities come only from the two spellings
    // above.
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

XlsBook::XlsBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_path(path), m_options(options)
{
}

XlsBook::Failure XlsBook::open()
{
    QStringList names;
    // Every line must be a two-field "s" record; returning false for any other marks the answer as
    // garbled.
    const Failure failure = run({QStringLiteral("--sheets"), m_path}, [&names](QByteArrayView line) {
        const QList<QByteArray> f = HelperProcess::fields(line);
        if (f.size() != 2 || f.at(0) != "s")
            return false;
        names.append(QString::fromUtf8(f.at(1)));
        return true;
    });
    if (failure != Failure::None)
        return failure;
    // A helper that exits cleanly yet names no sheet is taken as a damaged file.
    if (names.isEmpty())
        return Failure::Corrupt;
    m_sheetNames = names;
    return Failure::None;
}

XlsBook::Failure XlsBook::readCells(int index,
                                    const std::function<bool(int line, int column, QString text)> &onCell)
{
    // How numbers are shown comes before the cells: the workbook's calendar,
    // its own number formats, every cell style's format.
    bool date1904 = false;
    QHash<int, CellFormat::NumberStyle> defined; // by format id: how the workbook's own code shows a number
    std::vector<CellFormat::NumberStyle> styles;
    constexpr int maxIds = 65536;
    // Cleared so that an unreadable number from an earlier read is not reported again.
    m_badNumber = {};
    const Failure failure = run({QStringLiteral("--sheet"), QString::number(index), m_path}, [&](QByteArrayView line) {
        const QList<QByteArray> f = HelperProcess::fields(line);
        if (f.isEmpty())
            return false;
        const QByteArray &tag = f.at(0);
        if (tag == "y") {
            // A "y" line is accepted only as "y 1904"; any other form returns false.
            date1904 = f.size() == 2 && f.at(1) == "1904";
            return date1904;
        }
        if (tag == "f") {
            const int id = f.size() == 3 ? indexOf(f.at(1), maxIds) : -1;
            if (id < 0)
                return false;
            defined.insert(id, CellFormat::formatCodeStyle(QString::fromUtf8(f.at(2))));
            return true;
        }
        if (tag == "x") {
            const int style = f.size() == 3 ? indexOf(f.at(1), maxIds) : -1;
            const int id = f.size() == 3 ? indexOf(f.at(2), maxIds) : -1;
            // Styles must arrive numbered 0, 1, 2, ... so that styles[i] is style i. Their format
            // id is looked up in `defined` right away, so an "f" line counts only if it came
            // earlier; otherwise the built-in format for that id is used.
            if (style < 0 || id < 0 || std::size_t(style) != styles.size())
                return false;
            styles.push_back(defined.value(id, CellFormat::formatIdStyle(id)));
            return true;
        }
        // A cell is "c row column kind value", with a sixth field, the style, for numbers.
        if (tag != "c" || f.size() < 5 || f.at(3).size() != 1)
            return false;
        const int row = indexOf(f.at(1), CellFormat::MaxRows);
        const int column = indexOf(f.at(2), CellFormat::MaxColumns);
        if (row < 0 || column < 0)
            return false;
        QString text;
        switch (f.at(3).at(0)) {
        case 'n': {
            const std::optional<double> number = helperNumber(f.at(4));
            const int style = f.size() == 6 ? indexOf(f.at(5), maxIds) : -1;
            if (!number || style < 0)
                return false;
            // A style beyond those listed gets a default NumberStyle.
            std::optional<QString> shown = CellFormat::numberCellText(
                *number, std::size_t(style) < styles.size() ? styles[std::size_t(style)] : CellFormat::NumberStyle(),
                date1904);
            // With usedColumns set, a number that cannot be shown is skipped only in columns past
            // it.
            if (!shown && m_options.usedColumns > 0 && column >= m_options.usedColumns)
                return true; // a column no one reads: its cell stays empty
            if (!shown) {
                m_badNumber = {row, column};
                return false; // the rest of the sheet is not read
            }
            text = std::move(*shown);
            break;
        }
        case 't':
            if (f.size() != 5)
                return false;
            text = QString::fromUtf8(f.at(4));
            break;
        case 'b':
            if (f.size() != 5)
                return false;
            // "1" gives DOĞRU; any other value gives YANLIŞ.
            text = f.at(4) == "1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
            break;
        default: return false;
        }
        return onCell(row, column, std::move(text));
    });
    // The false return for a bad number made the answer look garbled, so NotANumber overrides what
    // run reported.
    return m_badNumber.line >= 0 ? Failure::NotANumber : failure;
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
    // A table the builder cannot finish is reported as TooSpread.
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}

XlsBook::Failure XlsBook::readRows(int index, const SpreadsheetReader::RowSink &sink)
{
    RowAssembler rows(sink);
    const Failure failure = readCells(index, [&rows](int line, int column, QString text) {
        return rows.add(line, column, std::move(text)); // out of order: a garbled answer
    });
    // The lines before the bad number's line are handed on, even though the read failed.
    if (failure == Failure::NotANumber)
        rows.completeBefore(m_badNumber.line); // the lines before it came whole
    // A sink that stopped the read counts as success, whatever failure followed.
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
    // A stop is heard while the helper works as well as when it answers: it
    // is ended at once, silent or not.
    ReadTicker ticker(m_options.yield, m_options.stopped);
    options.yield = [&ticker] { ticker.tick(); };
    options.stopped = [&ticker] { return ticker.stopped(); };
    const HelperProcess::Result result = HelperProcess::run(
        SpreadsheetReader::xlsHelperPath(m_options), args, options, [&](QByteArrayView line) {
            ticker.tick();
            return !ticker.stopped() && onLine(line);
        });
    // Checked first: a stopped run reports Stopped however the helper ended.
    if (ticker.stopped())
        return Failure::Stopped;
    switch (result.end) {
    case HelperProcess::End::Missing: return Failure::NoHelper;
    case HelperProcess::End::TooLarge: return Failure::TooLarge;
    case HelperProcess::End::Exited: break;
    default: return Failure::Corrupt; // a crash, a hang or a garbled answer: damage in the file
    }
    // A clean exit still carries the helper's verdict: 3 is a password, 4 an unreadable file, any
    // other nonzero code damage.
    switch (result.exitCode) {
    case 0: return Failure::None;
    case 3: return Failure::PasswordProtected;
    case 4: return Failure::Unreadable;
    default: return Failure::Corrupt;
    }
}
