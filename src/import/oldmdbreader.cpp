#include "import/oldmdbreader.h"

#include "core/text/textcodec.h"

#include <QByteArray>
#include <QFileInfo>

#include <iconv.h>
#include <mdbtools.h>

#include <memory>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct TableFree {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;
using Table = std::unique_ptr<MdbTableDef, TableFree>;

// libmdb decodes Jet 3 text by the code page it trusts (the header's, or 1252),
// which turns the older program's Turkish letters into Western ones. Those files
// were written on Turkish Windows, so their text is Windows-1254 whatever the
// header says: let libmdb hand the bytes through unchanged (Latin-1 maps each
// byte to the code point of the same value) and decode them ourselves.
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

QString textOf(const QByteArray &utf8, int columnType, bool jet3)
{
    QString text = QString::fromUtf8(utf8);
    switch (columnType) {
    case MDB_TEXT:
    case MDB_MEMO:
        return jet3 ? Windows1254::decode(text.toLatin1()) : text;
    case MDB_DATETIME:
        // Jet's text form of a date without a time of day has no time part.
        if (text.endsWith(QLatin1String(" 00:00:00")))
            text.chop(9);
        return text;
    case MDB_BOOL:
        return text == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return text;
    }
}

std::optional<OldMdbTable> readTable(MdbHandle *mdb, const QString &name, bool jet3)
{
    QByteArray latinName = name.toLatin1();
    Table table(mdb_read_table_by_name(mdb, latinName.data(), MDB_TABLE));
    if (!table)
        return std::nullopt;
    if (!mdb_read_columns(table.get()))
        return std::nullopt;

    const int count = int(table->num_cols);
    OldMdbTable out;
    std::vector<QByteArray> buffers(count);
    std::vector<int> lengths(count, 0);
    std::vector<int> types(count, 0);
    for (int i = 0; i < count; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        out.columns << QString::fromUtf8(col->name);
        types[i] = col->col_type;
        buffers[i] = QByteArray(int(mdb->bind_size) + 1, '\0');
        // OLE and binary values are not text: left unbound, they read as Null.
        if (col->col_type == MDB_OLE || col->col_type == MDB_BINARY)
            continue;
        if (mdb_bind_column(table.get(), i + 1, buffers[i].data(), &lengths[i]) == -1)
            return std::nullopt;
    }
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (lengths[i] <= 0) {
                row << QVariant();
                continue;
            }
            const int len = qMin(lengths[i], int(mdb->bind_size));
            row << textOf(QByteArray(buffers[i].constData(), len), types[i], jet3);
            lengths[i] = 0;
        }
        out.rows << row;
    }
    return out;
}

} // namespace

std::optional<OldMdbReader::Result> OldMdbReader::read(const QString &path, const QStringList &tableNames)
{
    m_error.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        m_error = QStringLiteral("Dosya bulunamadı: %1").arg(path);
        return std::nullopt;
    }
    // MDB_NOFLAGS opens the file for reading only.
    Handle mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb) {
        m_error = QStringLiteral("Access veri dosyası açılamadı: %1").arg(path);
        return std::nullopt;
    }
    Result result;
    const bool jet3 = IS_JET3(mdb.get());
    result.jetVersion = jet3 ? 3 : 4;
    if (jet3 && !passJet3BytesThrough(mdb.get())) {
        m_error = QStringLiteral("Metin kodlaması hazırlanamadı.");
        return std::nullopt;
    }
    mdb_set_date_fmt(mdb.get(), "%d.%m.%Y %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb.get());
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        m_error = QStringLiteral("Access veri dosyasının tablo listesi okunamadı.");
        return std::nullopt;
    }
    for (const QString &name : tableNames)
        result.tables << readTable(mdb.get(), name, jet3);
    return result;
}
