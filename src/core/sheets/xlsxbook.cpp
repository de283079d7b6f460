#include "core/sheets/xlsxbook.h"

#include "core/sheets/tablebuilder.h"
#include "core/sheets/xlsxscanner.h"

XlsxBook::XlsxBook(const QString &path, const SpreadsheetReader::Options &options)
    : m_options(options), m_zip(path), m_ticker(options.yield, options.stopped), m_budget(options.maxTableBytes)
{
    m_zip.setTick([this] { m_ticker.tick(); });
}

XlsxBook::Failure XlsxBook::open()
{
    if (!m_zip.isOpen())
        return Failure::Corrupt;
    return XlsxWorkbook::read(m_zip, m_ticker, m_budget, m_options.maxPartBytes, &m_workbook);
}

XlsxBook::Failure XlsxBook::loadTables()
{
    if (m_tablesLoaded)
        return Failure::None;
    // A shared string is of use only to a cell that names it: there are no
    // more of them than the cells the sheets can hold, by the sizes their
    // parts declare (a part gives no more) and never more than the sheets
    // of a run may inflate to.
    qint64 sheetBytes = 0;
    for (int i = 0; i < m_workbook.sheetParts.size(); ++i)
        sheetBytes = std::min(m_options.maxWorkbookBytes, sheetBytes + declaredSize(i));
    const qint64 maxCells = sheetBytes / XlsxTables::smallestCellBytes;
    // A part that is named but missing holds nothing; one that is there is read whole.
    const auto missing = [this](const QString &part) { return part.isEmpty() || !m_zip.locate(part, Qt::CaseInsensitive); };
    Failure failure = Failure::None;
    if (!missing(m_workbook.sharedStringsPart))
        failure = m_tables.readSharedStrings(m_zip, m_ticker, m_budget, m_workbook.sharedStringsPart,
                                             m_options.maxPartBytes, maxCells);
    if (failure == Failure::None && !missing(m_workbook.stylesPart))
        failure = m_tables.readStyles(m_zip, m_ticker, m_budget, m_workbook.stylesPart, m_options.maxPartBytes,
                                      XlsxTables::maxCellFormats);
    if (failure != Failure::None)
        return failure;
    m_tablesLoaded = true;
    return Failure::None;
}

XlsxBook::Failure XlsxBook::streamSheet(int index, qint64 bound, const XlsxSlices::Target &target, int *slices,
                                        QByteArray *head)
{
    *slices = 0;
    m_badNumber = {};
    if (const Failure failure = loadTables(); failure != Failure::None)
        return failure;
    const XlsxCells::SheetContext ctx{m_tables.sharedStrings, m_tables.styles, m_workbook.date1904,
                                      m_options.usedColumns};
    XlsxSlices::Target noting = target;
    noting.notANumber = [this](SpreadsheetReader::CellPlace cell) { m_badNumber = cell; };
    return XlsxSlices::streamSheet(m_zip, m_ticker, m_workbook.sheetParts.at(index), bound, ctx, m_options, noting,
                                   slices, head);
}

XlsxBook::Failure XlsxBook::readSheet(int index, SpreadsheetReader::Table *table, int *slices)
{
    // The slices are kept as they come and joined once their number is known.
    std::vector<TableBuilder> parts;
    XlsxSlices::Target target;
    target.slice = [&parts](TableBuilder &cells) {
        parts.push_back(std::move(cells));
        return true;
    };
    // What is read in one stream comes after every slice.
    TableBuilder streamed;
    target.cell = [&streamed](int line, int column, QString text) {
        streamed.setCell(line, column, std::move(text));
        return true;
    };
    const Failure failure = streamSheet(index, m_options.maxPartBytes, target, slices, nullptr);
    if (failure != Failure::None)
        return failure;
    parts.push_back(std::move(streamed));
    TableBuilder builder;
    qsizetype cells = 0;
    for (const TableBuilder &part : parts)
        cells += part.cellCount();
    builder.reserve(cells);
    for (TableBuilder &part : parts)
        builder.append(std::move(part));
    return builder.finish(table, true, m_options) ? Failure::None : Failure::TooSpread;
}

XlsxBook::Failure XlsxBook::readRows(int index, const SpreadsheetReader::RowSink &sink, int *slices)
{
    RowAssembler rows(sink);
    XlsxSlices::Target target;
    target.slice = [&rows](TableBuilder &cells) { return cells.deliver(rows); };
    target.cell = [&rows](int line, int column, QString text) { return rows.add(line, column, std::move(text)); };
    target.damagedIn = [&rows](int line) { rows.completeBefore(line); };
    const Failure failure = streamSheet(index, m_options.maxWorkbookBytes, target, slices, nullptr);
    if (rows.stopped())
        return Failure::None;
    // Rows out of order cannot be handed on as they come.
    if (rows.outOfOrder())
        return Failure::Corrupt;
    if (failure != Failure::None)
        return failure;
    return rows.finish() || rows.stopped() ? Failure::None : Failure::Corrupt;
}

XlsxBook::Failure XlsxBook::surveySheet(int index, SpreadsheetReader::SheetShape *shape)
{
    *shape = {};
    if (!m_zip.locate(m_workbook.sheetParts.at(index), Qt::CaseInsensitive))
        return Failure::Corrupt;
    // The sheets one run reads count together against the workbook's bound.
    m_surveyedBytes += std::max<qint64>(0, m_zip.declaredSize());
    if (m_surveyedBytes > m_options.maxWorkbookBytes)
        return Failure::TooLarge;

    // The sheet's dimension gives its size at once; the rows are read up to
    // the first line below the heading that holds a value. Without a
    // dimension that agrees, every row is counted.
    qint64 lines = 0;
    int columns = 0;
    bool counting = false;
    const auto look = [&](int line, int column) {
        lines = std::max<qint64>(lines, qint64(line) + 1);
        columns = std::max(columns, column + 1);
        if (line > 0)
            shape->hasData = true;
        return counting || !shape->hasData;
    };
    XlsxSlices::Target target;
    target.cell = [&](int line, int column, const QString &) { return look(line, column); };
    target.firstLook = true;
    target.slice = [&](TableBuilder &cells) { return cells.visit(look); };
    QByteArray head;
    int slices = 0;
    Failure failure = streamSheet(index, m_options.maxWorkbookBytes, target, &slices, &head);
    if (failure != Failure::None)
        return failure;
    qint64 dimensionLines = 0;
    int dimensionColumns = 0;
    if (shape->hasData && XlsxScanner::readDimension(head, &dimensionLines, &dimensionColumns) && dimensionLines >= lines) {
        shape->lines = dimensionLines;
        shape->columns = std::max(columns, dimensionColumns);
        return Failure::None;
    }
    if (shape->hasData) {
        counting = true;
        target.firstLook = false;
        lines = 0;
        columns = 0;
        failure = streamSheet(index, m_options.maxWorkbookBytes, target, &slices, nullptr);
    }
    // What was counted up to a damaged number, for the reader to judge.
    shape->lines = lines;
    shape->columns = columns;
    return failure;
}

qint64 XlsxBook::declaredSize(int index)
{
    return m_zip.locate(m_workbook.sheetParts.at(index), Qt::CaseInsensitive) ? std::max<qint64>(0, m_zip.declaredSize()) : 0;
}