#include "core/sheets/textsheet.h"

#include "core/sheets/cellformat.h"
#include "core/sheets/tablebuilder.h"
#include "core/text/textcodec.h"

#include <QFile>
#include <QStringDecoder>

namespace TextSheet {

using Failure = SpreadsheetReader::Failure;

Failure read(const QString &path, const SpreadsheetReader::TextOptions &options,
             const SpreadsheetReader::Options &limits, SpreadsheetReader::Table *table)
{
    QFile file(path);
    if (!file.exists())
        return Failure::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Failure::Unreadable;
    if (file.size() > limits.maxPartBytes)
        return Failure::TooLarge;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure::Unreadable;
    if (bytes.size() > limits.maxPartBytes) // grew while being read
        return Failure::TooLarge;

    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = Windows1254::decode(bytes);
    bytes = QByteArray();

    const QString &sep = options.separator;
    const int maxColumns = options.maxColumns;
    TableBuilder builder;
    int line = 0;
    int widest = 0; // cells of the longest line, empty ones included
    qsizetype start = 0;
    // CSV quoting: a quoted cell may hold separators, line breaks and doubled quotes.
    const auto quotedLine = [&](qsizetype &pos) -> bool {
        int col = 0;
        for (;;) {
            QString cell;
            bool any = false;
            if (pos < text.size() && text.at(pos) == u'"') {
                any = true;
                ++pos;
                while (pos < text.size()) {
                    if (text.at(pos) == u'"') {
                        if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
                            cell.append(u'"');
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    cell.append(text.at(pos++));
                }
            }
            // Unquoted text (or what follows a closing quote) up to the separator or the line's end.
            while (pos < text.size() && text.at(pos) != u'\n' && text.at(pos) != u'\r'
                   && !(QStringView(text).mid(pos).startsWith(sep) && (maxColumns <= 0 || col + 1 < maxColumns))) {
                cell.append(text.at(pos++));
                any = true;
            }
            builder.setCell(line, col, any ? cell : QString());
            if (pos < text.size() && text.at(pos) != u'\n' && text.at(pos) != u'\r') {
                pos += sep.size(); // at a separator
                if (++col >= CellFormat::MaxColumns)
                    return false;
                continue;
            }
            widest = std::max(widest, col + 1);
            if (pos < text.size() && text.at(pos) == u'\r')
                ++pos;
            if (pos < text.size() && text.at(pos) == u'\n')
                ++pos;
            return true;
        }
    };
    while (start < text.size() && options.csvQuotes && !sep.isEmpty()) {
        if (!quotedLine(start))
            return Failure::TooSpread;
        ++line;
    }
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        qsizetype next = end + 1;
        if (end < text.size() && text.at(end) == u'\r' && next < text.size() && text.at(next) == u'\n')
            ++next;
        QStringView row = QStringView(text).mid(start, end - start);
        int col = 0;
        if (!sep.isEmpty()) {
            qsizetype from = 0;
            qsizetype at;
            while ((maxColumns <= 0 || col + 1 < maxColumns) && (at = row.indexOf(sep, from)) >= 0) {
                builder.setCell(line, col++, row.mid(from, at - from).toString());
                from = at + sep.size();
                // No workbook is wider; a wider line would only make every row as wide.
                if (col >= CellFormat::MaxColumns)
                    return Failure::TooSpread;
            }
            row = row.mid(from);
        }
        builder.setCell(line, col, row.toString());
        widest = std::max(widest, col + 1);
        ++line;
        start = next;
    }
    // Every line is a row, even one without a value, up to the last line.
    builder.extendTo(line, widest);
    return builder.finish(table, false, limits) ? Failure::None : Failure::TooSpread;
}

} // namespace TextSheet
