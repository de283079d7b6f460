// mdbread FILE TABLE...   the asked tables of an Access (Jet 3 or Jet 4) file,
//                         read only, in the order asked. Answer lines:
//
//   j<TAB>3|4                  the file's Jet version (the first line)
//   t<TAB>name                 an asked table follows: its columns, then its rows
//   c<TAB>kind<TAB>name        a column; kind: T text or memo, D date and time,
//                              B yes/no, V any other value, X a binary or OLE
//                              value (never read: its cells are Null)
//   r<TAB>cell<TAB>cell...     a row, one cell a column: "-" for a Null (or an
//                              empty text: the library does not tell them
//                              apart), "=" and the value otherwise
//   m<TAB>name                 an asked table that is missing or cannot be read
//   e                          the end of the answer
//
// Values are libmdb's text forms (dates d.m.Y H:M:S, yes/no as 1 or 0). Jet 3
// text is handed through byte for byte (each byte as the Latin-1 letter of its
// value, in UTF-8): the older program wrote it in Windows-1254 whatever the
// file's header says, and the caller decodes it. Fields are escaped as in
// helperio.h.
//
// Exit status: 0 read, 2 damaged or not an Access file, 4 the file cannot be
// opened, 64 wrong arguments. The caller counts any other end (a crash, a
// limit below reached) as a damaged file.

#include "helperio.h"

// mdbtools.h takes glib in as C; glib wants its C++ parts seen first.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

enum Status { Read = 0, Damaged = 2, Unopenable = 4, Usage = 64 };

bool passJet3BytesThrough(MdbHandle *mdb)
{
    iconv_t passThrough = iconv_open("UTF-8", "ISO-8859-1");
    if (passThrough == iconv_t(-1))
        return false;
    if (mdb->iconv_in != iconv_t(-1))
        iconv_close(mdb->iconv_in);
    mdb->iconv_in = passThrough;
    return true;
}

char kindOf(int type)
{
    switch (type) {
    case MDB_TEXT:
    case MDB_MEMO: return 'T';
    case MDB_DATETIME: return 'D';
    case MDB_BOOL: return 'B';
    case MDB_OLE:
    case MDB_BINARY: return 'X';
    default: return 'V';
    }
}

// One asked table: its columns and rows, or "m" when it cannot be read.
void writeTable(MdbHandle *mdb, const char *name)
{
    std::vector<char> ownName(name, name + std::strlen(name) + 1);
    MdbTableDef *table = mdb_read_table_by_name(mdb, ownName.data(), MDB_TABLE);
    if (!table || !mdb_read_columns(table)) {
        if (table)
            mdb_free_tabledef(table);
        std::fputs("m\t", stdout);
        HelperIo::putEscaped(name);
        std::fputc('\n', stdout);
        return;
    }
    const unsigned count = table->num_cols;
    std::vector<std::vector<char>> buffers(count, std::vector<char>(size_t(mdb->bind_size) + 1, '\0'));
    std::vector<int> lengths(count, 0);
    std::vector<char> kinds(count, 'X');
    bool bound = true;
    for (unsigned i = 0; i < count; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        kinds[i] = kindOf(col->col_type);
        if (kinds[i] != 'X' && mdb_bind_column(table, int(i) + 1, buffers[i].data(), &lengths[i]) == -1)
            bound = false;
    }
    if (!bound) {
        mdb_free_tabledef(table);
        std::fputs("m\t", stdout);
        HelperIo::putEscaped(name);
        std::fputc('\n', stdout);
        return;
    }
    std::fputs("t\t", stdout);
    HelperIo::putEscaped(name);
    std::fputc('\n', stdout);
    for (unsigned i = 0; i < count; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        std::printf("c\t%c\t", kinds[i]);
        HelperIo::putEscaped(col->name);
        std::fputc('\n', stdout);
    }
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        std::fputc('r', stdout);
        for (unsigned i = 0; i < count; ++i) {
            std::fputc('\t', stdout);
            if (lengths[i] <= 0) {
                std::fputc('-', stdout);
                continue;
            }
            std::fputc('=', stdout);
            const int length = lengths[i] < int(mdb->bind_size) ? lengths[i] : int(mdb->bind_size);
            HelperIo::putEscaped(buffers[i].data(), size_t(length));
            lengths[i] = 0;
        }
        std::fputc('\n', stdout);
    }
    mdb_free_tabledef(table);
}

} // namespace

int main(int argc, char **argv)
{
    // An old phone book is a few megabytes and the rows go out as they are
    // read; a file that makes the library take more memory or time is damaged.
    HelperIo::limitResources(rlim_t(256) << 20, 30);
    HelperIo::bufferOutput();
    if (argc < 3)
        return Usage;

    std::FILE *probe = std::fopen(argv[1], "rb");
    if (!probe)
        return Unopenable;
    std::fclose(probe);
    // MDB_NOFLAGS opens the file for reading only.
    MdbHandle *mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb)
        return Damaged;
    const bool jet3 = IS_JET3(mdb);
    if (jet3 && !passJet3BytesThrough(mdb)) {
        mdb_close(mdb);
        return Damaged;
    }
    mdb_set_date_fmt(mdb, "%d.%m.%Y %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb);
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        return Damaged;
    }
    std::printf("j\t%d\n", jet3 ? 3 : 4);
    for (int i = 2; i < argc; ++i)
        writeTable(mdb, argv[i]);
    std::fputs("e\n", stdout);
    mdb_close(mdb);
    return std::fflush(stdout) == 0 ? Read : Damaged;
}
