#pragma once

#include "core/sheets/spreadsheetreader.h"

// A text file (.csv, .txt) as the reader's one sheet: every line a row (LF,
// CRLF or a lone CR ends a line; a last line may have no break), cut into
// cells at the separator. UTF-8 when the bytes are valid UTF-8, else the
// Turkish Windows code page.
namespace TextSheet {
SpreadsheetReader::Failure read(const QString &path, const SpreadsheetReader::TextOptions &text,
                                const SpreadsheetReader::Options &options, SpreadsheetReader::Table *table);
}
