/*
 * Builds a whole Jet 3 or Jet 4 database file in memory from a list of tables, so that import
 * tests have a file to read back. build numbers the pages in a fixed order: the header, one page
 * of usage maps, the catalog's definition page on page 2 with one data page, then a definition
 * page and its data pages for each table. columnsOf gives each column its fixed offset or variable
 * index. rowBytes turns a list of values into one row. dataPages packs rows downward from each
 * page's end, and definitionPage describes a table and points at its two usage-map rows on page 1.
 * Layout holds every size and offset that differs between the two versions, and each helper takes
 * it, so one code path serves both.
 */
#include "mdbwriter.h"

#include "core/text/textcodec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace MdbWriter {

namespace {

// The constants that differ by version. layoutFor picks them once, build passes them down, and
// each helper reads an offset or tests jet3 instead of checking the version itself.
struct Layout {
    bool jet3;
    int pageSize;
    int rowCountOffset; // where a data page's row count sits; the offsets follow
    int defBlockEnd;    // end of the fixed part of a definition page
    int columnEntry;    // size of one column entry
};

// Jet 3 uses 2048-byte pages, with the row count at 0x08, a 43-byte fixed definition block and
// 18-byte column entries. Jet 4 uses 4096-byte pages and moves these to 0x0c, 63 and 25.
Layout layoutFor(Jet jet)
{
    if (jet == Jet::V3)
        return {true, 2048, 0x08, 43, 18};
    return {false, 4096, 0x0c, 63, 25};
}

// Both helpers write little-endian at a byte offset and never grow the array, so the target must
// already be long enough. Every page here is created at its full size first.
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// Standard RC4 over data[from, from + length). The first loop is the key schedule, with the key
// repeated across the 256 steps. The second loop XORs the keystream into the bytes in place, so a
// second pass with the same key restores them.
void rc4(QByteArray &data, int from, int length, const QByteArray &key)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + uchar(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[from + n] = char(uchar(data[from + n]) ^ s[(s[i] + s[j]) & 0xff]);
    }
}

// The type bytes written into column entries. columnsOf treats only text and OLE as
// variable-length, and every other type is fixed.
enum : char { TypeBool = 0x01, TypeInt = 0x03, TypeLong = 0x04, TypeDate = 0x08, TypeText = 0x0a, TypeOle = 0x0b };

// fixedOffset is a column's place inside the fixed area, counted after the column-count prefix.
// varIndex is its place among the variable columns. Only one of the two is meaningful, depending
// on fixed.
struct Col {
    QString name;
    char type;
    bool fixed;
    int size;
    int fixedOffset = 0;
    int varIndex = 0;
};

// Jet 3 text goes through the Windows-1254 encoder. Jet 4 text is UTF-16LE at two bytes per QChar,
// with no compression, so "Ad" becomes 41 00 64 00.
QByteArray encodeText(const QString &text, const Layout &l)
{
    if (l.jet3)
        return Windows1254::encode(text);
    QByteArray out(text.size() * 2, '\0');
    for (int i = 0; i < text.size(); ++i)
        put16(out, i * 2, text.at(i).unicode());
    return out;
}

// Counts days from 1899-12-30 and adds the time of day as a fraction. For example, 1900-01-01
// 12:00 gives 2 + 0.5 = 2.5. A QDate is taken at the start of its day, so it always yields a whole
// number.
double jetDate(const QVariant &v)
{
    const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.daysTo(dt)) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

// Walks the spec in order. Fixed columns get consecutive byte offsets by size, and variable ones
// get consecutive indexes. For the catalog spec, Id is at 0, Type at 4 and Flags at 6, while Name
// has index 0 and LvProp index 1. Text declares its maximum length as 255 bytes (Jet 3) or 510
// bytes (Jet 4).
QList<Col> columnsOf(const QList<std::pair<QString, char>> &spec, const Layout &l)
{
    QList<Col> cols;
    int fixedOffset = 0, varIndex = 0;
    for (const auto &[name, type] : spec) {
        Col c{name, type, type != TypeText && type != TypeOle, 0};
        switch (type) {
        case TypeInt: c.size = 2; break;
        case TypeLong: c.size = 4; break;
        case TypeDate: c.size = 8; break;
        case TypeText: c.size = l.jet3 ? 255 : 510; break;
        default: c.size = 0; break;
        }
        if (c.fixed) {
            c.fixedOffset = fixedOffset;
            fixedOffset += c.size;
        } else {
            c.varIndex = varIndex++;
        }
        cols << c;
    }
    return cols;
}

// A row is laid out as: the column count, the fixed area, the variable data, the variable offset
// table and finally the null mask. A catalog row on Jet 4 starts with 2 count bytes and a 10-byte
// fixed area. Name's text begins at 12, and LvProp starts where Name ends.
QByteArray rowBytes(const QList<Col> &cols, const QVariantList &values, const Layout &l)
{
    const int n = int(cols.size());
    const int countSize = l.jet3 ? 1 : 2;
    int fixedSize = 0, varCount = 0;
    for (const Col &c : cols) {
        if (c.fixed)
            fixedSize += c.size;
        else
            ++varCount;
    }
    // The fixed area starts zero-filled, so a null fixed column simply leaves zeros behind.
    QByteArray row(countSize + fixedSize, '\0');
    if (l.jet3)
        row[0] = char(n);
    else
        put16(row, 0, quint16(n));
    // A set bit means the value is present: bit i % 8 of byte i / 8. Five columns need one byte.
    QByteArray nullMask((n + 7) / 8, '\0');
    QList<int> varOffsets;
    for (int i = 0; i < n; ++i) {
        const Col &c = cols[i];
        // Values past the end of the list count as Null. This is why the catalog's LvProp is
        // always null.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        const bool present = v.isValid() && !v.isNull();
        if (present)
            nullMask[i / 8] = char(uchar(nullMask[i / 8]) | (1 << (i % 8)));
        if (c.fixed) {
            if (!present)
                continue;
            const int at = countSize + c.fixedOffset;
            if (c.type == TypeLong)
                put32(row, at, quint32(v.toLongLong()));
            else if (c.type == TypeInt)
                put16(row, at, quint16(v.toInt()));
            else if (c.type == TypeDate)
                qToLittleEndian(jetDate(v), row.data() + at);
        } else {
            // Every variable column records its start, even when it is null or OLE and adds no
            // bytes. Its length is then zero, because the next start or the end of the data equals
            // it. Offsets count from the row's first byte, including the count prefix.
            varOffsets << int(row.size());
            if (present && c.type == TypeText)
                row += encodeText(v.toString(), l);
        }
    }
    // The table is written backward (end of data, then the last column's offset down to the first,
    // then the count), so reading back from the count yields the columns in order. Jet 3 offsets
    // are one byte each, which is why plan rejects Jet 3 rows over 255 bytes. Two Jet 4 columns
    // take 8 bytes: eod, off1, off0, count.
    if (varCount > 0) {
        const int eod = int(row.size());
        if (l.jet3) {
            row += char(eod);
            for (int i = varCount - 1; i >= 0; --i)
                row += char(varOffsets[i]);
            row += char(varCount);
        } else {
            QByteArray tail(2 * (varCount + 2), '\0');
            put16(tail, 0, quint16(eod));
            for (int i = varCount - 1, at = 2; i >= 0; --i, at += 2)
                put16(tail, at, quint16(varOffsets[i]));
            put16(tail, 2 * (varCount + 1), quint16(varCount));
            row += tail;
        }
    }
    row += nullMask;
    return row;
}

// Fills one definition page: the page type bytes, the row count, the table type byte, the column
// counts and the two usage-map references, then an entry per column, then the column names, then a
// closing 0xffff.
QByteArray definitionPage(const QList<Col> &cols, int rowCount, quint32 usedMap, quint32 freeMap, bool system,
                          const Layout &l)
{
    QByteArray p(l.pageSize, '\0');
    p[0] = 0x02;
    p[1] = 0x01;
    if (l.jet3) {
        p[2] = 'V';
        p[3] = 'C';
    }
    int varCount = 0;
    for (const Col &c : cols)
        varCount += c.fixed ? 0 : 1;
    const int b = l.jet3 ? 0 : 4; // Jet 4 has a field more before the row count
    put32(p, 12 + b, quint32(rowCount));
    const int typeAt = l.jet3 ? 20 : 40;
    // system is true only for the catalog (t == 0 in build). User tables get the other byte.
    p[typeAt] = system ? 0x53 : 0x4e;
    put16(p, typeAt + 1, quint16(cols.size()));
    put16(p, typeAt + 3, quint16(varCount));
    put16(p, typeAt + 5, quint16(cols.size()));
    put32(p, typeAt + 7, 0);  // logical indexes
    put32(p, typeAt + 11, 0); // index entries
    // usedMap and freeMap come from build as (1 << 8) | row index, which names rows 2t and 2t + 1
    // of the usage-map page.
    put32(p, typeAt + 15, usedMap);
    put32(p, typeAt + 19, freeMap);
    int at = l.defBlockEnd;
    for (int i = 0; i < cols.size(); ++i, at += l.columnEntry) {
        const Col &c = cols[i];
        p[at] = c.type;
        // Jet 4 entries have four more bytes before the number fields, so each later field sits
        // further into the entry.
        const int o = l.jet3 ? 0 : 4;
        put16(p, at + 1 + o, quint16(i));
        put16(p, at + 3 + o, quint16(c.fixed ? 0 : c.varIndex));
        put16(p, at + 5 + o, quint16(i));
        if (c.type == TypeText)
            put16(p, l.jet3 ? at + 7 : at + 11, 0x409); // general sort order
        // The 0x01 bit is set only for fixed columns, while 0x02 is set on every column.
        p[at + (l.jet3 ? 13 : 15)] = char((c.fixed ? 0x01 : 0x00) | 0x02);
        put16(p, at + (l.jet3 ? 14 : 21), quint16(c.fixedOffset));
        put16(p, at + (l.jet3 ? 16 : 23), quint16(c.size));
    }
    // Names follow the last column entry. Jet 3 writes a one-byte length and Latin-1 bytes. Jet 4
    // writes a two-byte length and UTF-16LE, so the length counts bytes: "Id" has length 4.
    for (const Col &c : cols) {
        if (l.jet3) {
            const QByteArray name = c.name.toLatin1();
            p[at++] = char(name.size());
            std::memcpy(p.data() + at, name.constData(), size_t(name.size()));
            at += int(name.size());
        } else {
            const QByteArray name = encodeText(c.name, l);
            put16(p, at, quint16(name.size()));
            std::memcpy(p.data() + at + 2, name.constData(), size_t(name.size()));
            at += 2 + int(name.size());
        }
    }
    put16(p, at, 0xffff);
    at += 2;
    // Records the definition's length measured from offset 8, taken after the 0xffff terminator is
    // written.
    put32(p, 8, quint32(at - 8));
    if (!l.jet3)
        put16(p, 2, quint16(l.pageSize - at - 8));
    return p;
}

// Packs rows into data pages of the given definition page, from the end of each page.
QList<QByteArray> dataPages(const QList<QByteArray> &rows, quint32 owner, const Layout &l)
{
    QList<QByteArray> pages;
    QByteArray page;
    // count is the number of rows on the current page. top is the lowest byte their data takes.
    // Row data grows down from the page's end while the offset table grows up from rowCountOffset
    // + 2.
    int count = 0, top = 0;
    // Writes the row count and the free gap between top and the end of the offset table. On Jet 4,
    // one 40-byte row puts top at 4056 and the table end at 12 + 2 + 2 = 16, so the free gap is
    // 4040.
    auto flush = [&] {
        if (page.isEmpty())
            return;
        put16(page, l.rowCountOffset, quint16(count));
        put16(page, 2, quint16(top - (l.rowCountOffset + 2 + 2 * count)));
        pages << page;
        page.clear();
    };
    // The owner written here is a placeholder. build overwrites offset 4 with the definition page
    // once the pages are numbered.
    auto fresh = [&] {
        page = QByteArray(l.pageSize, '\0');
        page[0] = 0x01;
        page[1] = 0x01;
        put32(page, 4, owner);
        count = 0;
        top = l.pageSize;
    };
    // With no rows, the loop never runs and flush still emits one page with a count of 0, so every
    // table owns at least one data page.
    fresh();
    for (const QByteArray &row : rows) {
        // The row and one more offset slot must both fit between top and the table. plan has
        // already rejected rows longer than pageSize - 32, so a row always fits on a fresh page.
        if (top - int(row.size()) < l.rowCountOffset + 2 + 2 * (count + 1)) {
            flush();
            fresh();
        }
        top -= int(row.size());
        std::memcpy(page.data() + top, row.constData(), size_t(row.size()));
        put16(page, l.rowCountOffset + 2 + 2 * count, quint16(top));
        ++count;
    }
    flush();
    return pages;
}

} // namespace

QByteArray build(const QList<Table> &tables, const Options &options, QString *error)
{
    const Layout l = layoutFor(options.jet);
    // The length in bytes of an inline page bitmap. Jet 3's 128 bytes cover 1024 pages and Jet 4's
    // 64 bytes cover 512, which caps the file size checked below.
    const int mapBits = l.jet3 ? 128 : 64;

    // Page numbers: 0 header, 1 usage maps, 2 MSysObjects, 3.. its data, then each table.
    struct Planned {
        QList<Col> cols;
        QList<QByteArray> rows;
        QList<QByteArray> pages;
        quint32 defPage = 0;
    };
    QList<Planned> planned;
    // Encodes every row up front. On a row that is too long it sets *error and returns nullopt,
    // and build then returns an empty array. pages and defPage stay empty until build numbers
    // them.
    auto plan = [&](const QList<Col> &cols, const QList<QVariantList> &values) -> std::optional<Planned> {
        Planned p;
        p.cols = cols;
        for (const QVariantList &v : values) {
            QByteArray row = rowBytes(cols, v, l);
            // Jet 3 keeps one-byte offsets; longer rows would need its jump table.
            if ((l.jet3 && row.size() > 255) || row.size() > l.pageSize - 32) {
                if (error)
                    *error = QStringLiteral("row too long for this writer");
                return std::nullopt;
            }
            p.rows << row;
        }
        return p;
    };

    // The catalog's own columns. Only Id, Name, Type and Flags are ever given values, so LvProp is
    // null in every row.
    QList<std::pair<QString, char>> catalogSpec = {
        {QStringLiteral("Id"), TypeLong},   {QStringLiteral("Name"), TypeText},
        {QStringLiteral("Type"), TypeInt},  {QStringLiteral("Flags"), TypeLong},
        {QStringLiteral("LvProp"), TypeOle}};
    const QList<Col> catalogCols = columnsOf(catalogSpec, l);

    QList<Planned> user;
    for (const Table &t : tables) {
        QList<std::pair<QString, char>> spec;
        for (const Column &c : t.columns)
            spec.append({c.name, c.type == Type::Text ? TypeText : c.type == Type::Long ? TypeLong : TypeDate});
        auto p = plan(columnsOf(spec, l), t.rows);
        if (!p)
            return {};
        p->pages = dataPages(p->rows, 0, l); // owner set once pages are numbered
        user << *p;
    }
    // Catalog rows need the definition pages of the tables, which follow the catalog's data.
    quint32 next = 3;
    const int catalogPages = 1; // a handful of short rows
    next += quint32(catalogPages);
    for (Planned &p : user) {
        p.defPage = next;
        next += 1 + quint32(p.pages.size());
    }
    QList<QVariantList> catalogRows;
    for (int i = 0; i < tables.size(); ++i)
        catalogRows << QVariantList{user[i].defPage, tables[i].name, 1, 0};
    auto catalog = plan(catalogCols, catalogRows);
    if (!catalog)
        return {};
    catalog->defPage = 2;
    catalog->pages = dataPages(catalog->rows, 2, l);
    // The numbering above assumed exactly one catalog data page. If the catalog rows spill onto a
    // second page, the build stops, because every table page would be off by one.
    if (catalog->pages.size() != catalogPages) {
        if (error)
            *error = QStringLiteral("too many tables for this writer");
        return {};
    }
    // The catalog comes first, so index t selects usage-map rows 2t and 2t + 1, and t == 0 marks
    // the system table.
    planned << *catalog << user;

    const quint32 pageCount = next;
    // One inline usage map names every page a table owns.
    if (pageCount > quint32(mapBits * 8)) {
        if (error)
            *error = QStringLiteral("too many pages for this writer");
        return {};
    }
    // The whole file is zero-filled at its final size, and each page is then replaced in place at
    // pageNumber * pageSize.
    QByteArray file(int(pageCount) * l.pageSize, '\0');

    // Header page: the version, then the block that Jet masks with RC4 (key C7 DA 39 6B).
    QByteArray header(l.pageSize, '\0');
    header[1] = 0x01;
    // Every header field inside the masked range (0x18 up to 0x18 + 126 or 128) is written before
    // rc4 runs. Writing them afterwards would leave them unmasked.
    std::memcpy(header.data() + 4, "Standard Jet DB", 15);
    put32(header, 0x14, l.jet3 ? 0 : 1);
    put16(header, 0x3c, options.codePage);
    put16(header, l.jet3 ? 0x3a : 0x6e, 0x409);
    rc4(header, 0x18, l.jet3 ? 126 : 128, QByteArray::fromHex("c7da396b"));
    file.replace(0, l.pageSize, header);

    // Page 1 holds two usage maps per table: the pages it owns, and (empty) those with free space.
    QList<QByteArray> mapRows;
    // Each table gets a used-pages bitmap of 5 + mapBits bytes, with the bitmap starting at byte 5
    // and indexed by absolute page number. Page 9 sets bit 1 of byte 5 + 1. The second row stays
    // all zero.
    for (const Planned &p : planned) {
        QByteArray used(5 + mapBits, '\0');
        for (int k = 0; k < p.pages.size(); ++k) {
            if (p.pages[k].isEmpty())
                continue;
            const quint32 page = p.defPage + 1 + quint32(k);
            used[5 + int(page / 8)] = char(uchar(used[5 + int(page / 8)]) | (1 << (page % 8)));
        }
        mapRows << used << QByteArray(5 + mapBits, '\0');
    }
    // Every map row must land on page 1, so the number of tables is limited by how many map rows
    // fit on one data page.
    const QList<QByteArray> mapPages = dataPages(mapRows, 0, l);
    if (mapPages.size() != 1) {
        if (error)
            *error = QStringLiteral("too many tables for this writer");
        return {};
    }
    file.replace(l.pageSize, l.pageSize, mapPages.first());

    for (int t = 0; t < planned.size(); ++t) {
        const Planned &p = planned[t];
        // The page number sits above the low byte and the row index in it. For t = 1, the used map
        // is 0x102 and the free map is 0x103.
        const quint32 usedRef = (1u << 8) | quint32(2 * t);
        const quint32 freeRef = (1u << 8) | quint32(2 * t + 1);
        file.replace(int(p.defPage) * l.pageSize, l.pageSize,
                     definitionPage(p.cols, int(p.rows.size()), usedRef, freeRef, t == 0, l));
        for (int k = 0; k < p.pages.size(); ++k) {
            if (p.pages[k].isEmpty())
                continue;
            QByteArray page = p.pages[k];
            // The owner of each data page becomes the table's definition page, now that it is
            // known.
            put32(page, 4, p.defPage);
            file.replace(int(p.defPage + 1 + quint32(k)) * l.pageSize, l.pageSize, page);
        }
    }
    return file;
}

bool write(const QString &path, const QList<Table> &tables, const Options &options, QString *error)
{
    // build leaves *error set when it returns an empty array, so only file errors need filling in
    // here.
    const QByteArray bytes = build(tables, options, error);
    if (bytes.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// Column order matters because rows are positional. TelDef is id, the eight text columns, DGun of
// birthdayType and EvYil. Grup is id and Grup. KisiGrup is id, kisiid and grupid. Rows that fall
// short get trailing Nulls.
QList<Table> oldVersionTables(const QList<QVariantList> &contacts, const QList<QVariantList> &groups,
                              const QList<QVariantList> &memberships, Type birthdayType)
{
    Table telDef{QStringLiteral("TelDef"), {{QStringLiteral("id"), Type::Long}}, contacts};
    for (const char *name : {"GsmNo", "Ad", "Soyad", "Adres", "Sehir", "Telefon", "Fax", "EMail"})
        telDef.columns << Column{QString::fromLatin1(name), Type::Text};
    telDef.columns << Column{QStringLiteral("DGun"), birthdayType} << Column{QStringLiteral("EvYil"), Type::Text};
    Table grup{QStringLiteral("Grup"), {{QStringLiteral("id"), Type::Long}, {QStringLiteral("Grup"), Type::Text}},
               groups};
    Table kisiGrup{QStringLiteral("KisiGrup"),
                   {{QStringLiteral("id"), Type::Long},
                    {QStringLiteral("kisiid"), Type::Long},
                    {QStringLiteral("grupid"), Type::Long}},
                   memberships};
    return {telDef, grup, kisiGrup};
}

} // namespace MdbWriter
