// xlsread --sheets FILE     the worksheet names, one line each:   s<TAB>name
// xlsread --sheet N FILE    worksheet N (0-based): first how its numbers are
//                           shown, then the cells that hold a value in row
//                           and column order:
//   y<TAB>1904                     the workbook counts days from 1904
//   f<TAB>id<TAB>code              a number format the workbook defines
//   x<TAB>style<TAB>id             a cell style's number format id, in style order
//   c<TAB>row<TAB>column<TAB>kind<TAB>value[<TAB>style]
//
// kind: n a number (%.17g, or nan, inf, -inf for one that is none; with the
// cell's style, which tells a date),
// t a text, b a boolean (0 or 1). Texts are UTF-8 with backslash, tab, line
// feed and carriage return written as \\ \t \n \r.
//
// Exit status: 0 read, 2 damaged or not a workbook, 3 protected by a password,
// 4 the file cannot be opened, 64 wrong arguments. The reader counts any other
// end (a crash, a limit below reached) as a damaged file.

#include "biffbook.h"
#include "compoundfile.h"
#include "helperio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Status { Read = 0, Damaged = 2, Password = 3, Unopenable = 4, Usage = 64 };

// The workbook stream of the file; a package encrypted with a password (a
// stream of its own in the container) or a workbook with a password record
// is Password.
int openBook(const char *path, BiffBook *book)
{
    CompoundFile file;
    switch (file.open(path)) {
    case CompoundFile::Status::Ok: break;
    case CompoundFile::Status::Unopenable: return Unopenable;
    case CompoundFile::Status::Damaged: return Damaged;
    }
    if (file.hasRootStream("EncryptedPackage"))
        return Password;
    std::vector<uint8_t> stream;
    bool found = false;
    for (const char *name : {"Workbook", "Book"}) { // Excel 97 and later; Excel 5 and 95
        if (file.readRootStream(name, &stream, &found) != CompoundFile::Status::Ok)
            return Damaged;
        if (found)
            break;
    }
    if (!found)
        return Damaged;
    switch (book->open(std::move(stream))) {
    case BiffBook::Status::Ok: return Read;
    case BiffBook::Status::Protected: return Password;
    case BiffBook::Status::Damaged: return Damaged;
    }
    return Damaged;
}

void putField(const std::string &text)
{
    std::fputc('\t', stdout);
    HelperIo::putEscaped(text.data(), text.size());
}

int listSheets(const BiffBook &book)
{
    for (const BiffBook::Sheet &sheet : book.sheets()) {
        std::fputc('s', stdout);
        putField(sheet.name);
        std::fputc('\n', stdout);
    }
    return Read;
}

int writeSheet(BiffBook &book, std::size_t index)
{
    std::vector<BiffBook::Cell> cells;
    if (index >= book.sheets().size() || book.readSheet(index, &cells) != BiffBook::Status::Ok)
        return Damaged;
    if (book.date1904())
        std::fputs("y\t1904\n", stdout);
    for (const auto &[id, code] : book.formats()) {
        std::printf("f\t%u", unsigned(id));
        putField(code);
        std::fputc('\n', stdout);
    }
    for (std::size_t i = 0; i < book.styleFormats().size(); ++i)
        std::printf("x\t%zu\t%u\n", i, unsigned(book.styleFormats()[i]));
    for (const BiffBook::Cell &cell : cells) {
        std::printf("c\t%u\t%u\t%c\t", cell.row, cell.column, cell.kind);
        switch (cell.kind) {
        case 'n':
            // A NaN or an infinity in the same words whatever its sign bits:
            // the reader judges it.
            if (std::isnan(cell.number))
                std::fputs("nan", stdout);
            else if (std::isinf(cell.number))
                std::fputs(cell.number < 0 ? "-inf" : "inf", stdout);
            else
                std::printf("%.17g", cell.number);
            std::printf("\t%u\n", unsigned(cell.xf));
            break;
        case 'b': std::printf("%d\n", cell.number != 0 ? 1 : 0); break;
        default:
            HelperIo::putEscaped(book.text(cell.text).data(), book.text(cell.text).size());
            std::fputc('\n', stdout);
            break;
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

    BiffBook book;
    int status = openBook(argv[argc - 1], &book);
    if (status != Read)
        return status;
    status = sheets ? listSheets(book) : writeSheet(book, std::size_t(index));
    if (std::fflush(stdout) != 0)
        return Damaged;
    return status;
}
