// xlsread --sheets FILE     the worksheet names, one line each:   s<TAB>name
// xlsread --sheet N FILE    the cells of worksheet N (0-based) that hold a
//                           value, one line each:  c<TAB>row<TAB>column<TAB>kind<TAB>value
//
// kind: i a whole number, f a floating-point number (%.17g), t text,
// d a date, date and time or time in ISO form. Texts are UTF-8 with
// backslash, tab, line feed and carriage return written as \\ \t \n \r.
//
// Exit status: 0 read, 2 damaged or not a workbook, 3 protected by a password,
// 4 the file cannot be opened, 64 wrong arguments. The reader counts any other
// end (a crash, a limit below reached) as a damaged file.

#include "helperio.h"

#include <freexl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Status { Read = 0, Damaged = 2, Password = 3, Unopenable = 4, Usage = 64 };

int openBook(const char *path, const void **handle)
{
    const int rc = freexl_open(path, handle);
    unsigned int password = FREEXL_BIFF_PLAIN;
    if (*handle)
        freexl_get_info(*handle, FREEXL_BIFF_PASSWORD, &password);
    if (rc == FREEXL_OK && password != FREEXL_BIFF_OBFUSCATED)
        return Read;
    if (*handle)
        freexl_close(*handle);
    *handle = nullptr;
    if (password == FREEXL_BIFF_OBFUSCATED)
        return Password;
    return rc == FREEXL_FILE_NOT_FOUND ? Unopenable : Damaged;
}

int listSheets(const void *book)
{
    unsigned int count = 0;
    if (freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 65535)
        return Damaged;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(book, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            return Damaged;
        std::fputs("s\t", stdout);
        HelperIo::putEscaped(name);
        std::fputc('\n', stdout);
    }
    return Read;
}

int writeSheet(const void *book, unsigned short index)
{
    if (freexl_select_active_worksheet(book, index) != FREEXL_OK)
        return Damaged;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK)
        return Damaged;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(book, r, c, &cell) != FREEXL_OK)
                return Damaged;
            char kind = 0;
            char number[64];
            const char *text = number;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                kind = 'i';
                std::snprintf(number, sizeof number, "%d", cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                kind = 'f';
                std::snprintf(number, sizeof number, "%.17g", cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                kind = 't';
                text = cell.value.text_value;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                kind = 'd';
                text = cell.value.text_value;
                break;
            default:
                break;
            }
            if (!kind || !text || !*text)
                continue;
            std::printf("c\t%u\t%u\t%c\t", r, unsigned(c), kind);
            HelperIo::putEscaped(text);
            std::fputc('\n', stdout);
        }
    }
    return Read;
}

} // namespace

int main(int argc, char **argv)
{
    HelperIo::limitResources(rlim_t(2) << 30, 120);
    HelperIo::bufferOutput();

    const bool sheets = argc == 3 && std::strcmp(argv[1], "--sheets") == 0;
    const bool sheet = argc == 4 && std::strcmp(argv[1], "--sheet") == 0;
    if (!sheets && !sheet)
        return Usage;
    long index = 0;
    if (sheet) {
        char *end = nullptr;
        index = std::strtol(argv[2], &end, 10);
        if (!*argv[2] || *end || index < 0 || index > 65535)
            return Usage;
    }

    const void *book = nullptr;
    int status = openBook(argv[argc - 1], &book);
    if (status != Read)
        return status;
    status = sheets ? listSheets(book) : writeSheet(book, static_cast<unsigned short>(index));
    freexl_close(book);
    if (std::fflush(stdout) != 0)
        return Damaged;
    return status;
}
