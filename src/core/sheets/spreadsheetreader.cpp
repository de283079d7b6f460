#include "core/sheets/spreadsheetreader.h"

#include "core/text/textcodec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <freexl.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace SpreadsheetErrors {

QString missing(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası bulunamadı.").arg(QDir::toNativeSeparators(path));
}

QString unreadable(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası açılamıyor. Dosya başka bir program tarafından kullanılıyor "
                          "ya da okuma izniniz yok.")
        .arg(QDir::toNativeSeparators(path));
}

QString corrupt(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. Dosya bozulmuş ya da desteklenmeyen bir biçimde olabilir.")
        .arg(QDir::toNativeSeparators(path));
}

QString passwordProtected(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası parola ile korunuyor. Dosyanın parolasını kaldırıp tekrar deneyiniz.")
        .arg(QDir::toNativeSeparators(path));
}

QString noSheet(const QString &name)
{
    return QStringLiteral("\"%1\" sayfası dosyada bulunamadı.").arg(name);
}

} // namespace SpreadsheetErrors

namespace {

const QByteArray zipMagic("PK\x03\x04", 4);
const QByteArray oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An encrypted .xlsx is an OLE2 container holding a stream of this name.
bool isEncryptedPackage(QFile &file)
{
    static const QByteArray marker = [] {
        QByteArray utf16;
        for (char c : QByteArrayLiteral("EncryptedPackage"))
            utf16.append(c).append('\0');
        return utf16;
    }();
    file.seek(0);
    // The directory sits anywhere in the container; the files are small enough
    // (the package is a stream of its own) that a bounded scan finds it.
    const QByteArray head = file.read(8 * 1024 * 1024);
    return head.contains(marker);
}

// Text of a number as a Turkish user would read it: whole numbers in plain
// digits (a phone number stays 5321234567), fractions with a decimal comma.
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    thread_local const QLocale turkish = [] {
        QLocale l(QLocale::Turkish, QLocale::Turkey);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return turkish.toString(value, 'g', 15);
}

QString numberText(QStringView raw)
{
    // Plain integers need no round trip through a double.
    const bool negative = raw.startsWith(u'-');
    const QStringView digits = negative ? raw.mid(1) : raw;
    if (!digits.isEmpty() && digits.size() <= 15) {
        bool allDigits = true;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9') {
                allDigits = false;
                break;
            }
        }
        if (allDigits && (digits.size() == 1 || digits.front() != u'0'))
            return raw.toString();
    }
    bool ok = false;
    const double value = raw.toDouble(&ok);
    return ok ? numberText(value) : raw.toString();
}

const QString dateFormat = QStringLiteral("dd.MM.yyyy");
const QString timeFormat = QStringLiteral("HH:mm:ss");
const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QString dateTimeText(const QDate &date, const QTime &time, bool hasDate, bool hasTime)
{
    if (hasDate && hasTime)
        return QDateTime(date, time).toString(dateTimeFormat);
    if (hasTime)
        return time.toString(timeFormat);
    return date.toString(dateFormat);
}

// A serial day number of the workbook's calendar as text.
QString serialDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return numberText(serial);
    double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (days < 60)
        base = QDate(1899, 12, 31); // before the phantom 29 February 1900
    else
        base = QDate(1899, 12, 30);
    const QDate date = base.addDays(qint64(days));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    const bool hasDate = days >= 1;
    return dateTimeText(date, time, hasDate || seconds == 0, seconds != 0);
}

// ISO forms (FreeXL's cells, .xlsx cells of type "d") in the display form.
QString isoDateText(const QString &iso)
{
    const QString trimmed = iso.trimmed();
    if (trimmed.size() >= 19) {
        const QDateTime dt = QDateTime::fromString(trimmed.left(19).replace(u'T', u' '),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid())
            return dateTimeText(dt.date(), dt.time(), true, dt.time() != QTime(0, 0));
    }
    if (trimmed.size() >= 10) {
        const QDate d = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d.toString(dateFormat);
    }
    const QTime t = QTime::fromString(trimmed.left(8), timeFormat);
    if (t.isValid())
        return t.toString(timeFormat);
    return iso;
}

// Whether a number format shows a date or a time. Built-in ids by the
// standard; a custom format by its day, month, year, hour or second codes
// outside quoted text, escapes and bracketed colours or locales.
bool isDateFormatId(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormatCode(const QString &code)
{
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is literal (or padding)
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            switch (c.toLower().unicode()) {
            case u'd':
            case u'm':
            case u'y':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        } else if (c.toLower() == u'h' || c.toLower() == u's') {
            // [h]:mm elapsed times are times as well; [Red], [$-41F] are not.
            const QStringView inside = QStringView(code).mid(i - 1, 2);
            if (inside.startsWith(u'['))
                return true;
        }
    }
    return false;
}

// Column index (0-based) of a cell reference such as "AB12"; -1 when none.
int columnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

// Joins a relationship target to the folder of the part that names it.
QString resolvePart(const QString &baseFolder, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + u'/' + target);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

// Builds a table from rows keyed by their 0-based line numbers: the first line
// is the heading, lines missing between data lines are empty rows, empty lines
// after the last value are dropped.
class TableBuilder
{
public:
    void setCell(int line, int col, QString text)
    {
        if (text.isEmpty() || line < 0 || col < 0)
            return;
        if (line != m_line) {
            flush();
            m_line = line;
        }
        if (col >= m_cells.size())
            m_cells.resize(std::max<qsizetype>(col + 1, m_width));
        m_cells[col] = std::move(text);
        m_width = std::max(m_width, col + 1);
    }

    void finish(SpreadsheetReader::Table *table, bool headerLine)
    {
        flush();
        table->columnCount = m_width;
        table->header.clear();
        table->rows.clear();
        if (m_lines.empty())
            return;
        std::size_t next = 0;
        if (headerLine) {
            if (m_lines.front().first == 0) {
                table->header = std::move(m_lines.front().second);
                next = 1;
            }
            table->header.resize(m_width);
        }
        const int firstData = headerLine ? 1 : 0;
        const int lastLine = m_lines.back().first;
        if (lastLine >= firstData)
            table->rows.reserve(lastLine - firstData + 1);
        for (int line = firstData; line <= lastLine; ++line) {
            if (next < m_lines.size() && m_lines[next].first == line) {
                QStringList cells = std::move(m_lines[next].second);
                cells.resize(m_width);
                table->rows.append(std::move(cells));
                ++next;
            } else {
                table->rows.append(QStringList(m_width));
            }
        }
        m_lines.clear();
    }

    // Takes over the lines of a builder that read the rows after this one's;
    // false when they do not follow on.
    bool append(TableBuilder &&other)
    {
        flush();
        other.flush();
        if (!m_lines.empty() && !other.m_lines.empty() && other.m_lines.front().first <= m_lines.back().first)
            return false;
        m_lines.insert(m_lines.end(), std::make_move_iterator(other.m_lines.begin()),
                       std::make_move_iterator(other.m_lines.end()));
        m_width = std::max(m_width, other.m_width);
        other.m_lines.clear();
        return true;
    }

private:
    void flush()
    {
        if (m_line >= 0 && !m_cells.isEmpty()) {
            // Lines arrive in order in every format read here; a stray earlier
            // line is dropped rather than reordering everything.
            if (m_lines.empty() || m_lines.back().first < m_line)
                m_lines.emplace_back(m_line, std::move(m_cells));
        }
        m_cells = QStringList();
        m_line = -1;
    }

    std::vector<std::pair<int, QStringList>> m_lines;
    QStringList m_cells;
    int m_line = -1;
    int m_width = 0;
};

} // namespace

// What an open .xlsx keeps: the archive, the sheets' parts, and, read on first
// use, the shared strings and which cell styles are dates.
struct SpreadsheetReader::Xlsx {
    QuaZip zip;
    QStringList sheetParts;
    QString sharedStringsPart;
    QString stylesPart;
    bool date1904 = false;
    bool tablesLoaded = false;
    QStringList sharedStrings;
    std::vector<bool> dateStyles;

    explicit Xlsx(const QString &path) : zip(path) {}

    // The whole of a part, or nothing when it is missing or damaged.
    bool readPart(const QString &name, QByteArray *data)
    {
        if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
            return false;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *data = file.readAll();
        file.close();
        return file.getZipError() == UNZ_OK;
    }

    bool loadTables();
};

namespace {

// Relationship id -> (target, type) of a .rels part.
struct Relationship {
    QString target;
    QString type;
};

bool parseRelationships(const QByteArray &xml, QHash<QString, Relationship> *out)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Relationship") {
            const QXmlStreamAttributes a = reader.attributes();
            out->insert(a.value(QLatin1String("Id")).toString(),
                        {a.value(QLatin1String("Target")).toString(), a.value(QLatin1String("Type")).toString()});
        }
    }
    return !reader.hasError();
}

// Cell texts escape characters that XML cannot carry as _xHHHH_ (and a
// literal "_x" sequence as _x005F_x...).
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : escape.globalMatch(text)) {
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The text of an <si> or <is> element: its <t> runs, without phonetic hints.
QString readRichText(QXmlStreamReader &reader)
{
    QString text;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (reader.name() == u"rPh")
                phonetic = true;
            else if (reader.name() == u"t" && !phonetic) {
                text += decodeEscapes(reader.readElementText());
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (reader.name() == u"rPh")
                phonetic = false;
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

bool SpreadsheetReader::Xlsx::loadTables()
{
    if (tablesLoaded)
        return true;
    QByteArray data;
    if (!sharedStringsPart.isEmpty() && readPart(sharedStringsPart, &data)) {
        QXmlStreamReader reader(data);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                if (reader.name() == u"sst") {
                    bool ok = false;
                    const int count = reader.attributes().value(QLatin1String("uniqueCount")).toInt(&ok);
                    if (ok && count > 0 && count < 10'000'000)
                        sharedStrings.reserve(count);
                } else if (reader.name() == u"si") {
                    sharedStrings.append(readRichText(reader));
                }
            }
        }
        if (reader.hasError())
            return false;
    }
    if (!stylesPart.isEmpty() && readPart(stylesPart, &data)) {
        QHash<int, bool> customDate;
        bool inCellXfs = false;
        QXmlStreamReader reader(data);
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (reader.name() == u"numFmt") {
                    const QXmlStreamAttributes a = reader.attributes();
                    customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      isDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
                } else if (reader.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && reader.name() == u"xf") {
                    const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
                    const auto custom = customDate.constFind(id);
                    dateStyles.push_back(custom != customDate.cend() ? custom.value() : isDateFormatId(id));
                }
            } else if (token == QXmlStreamReader::EndElement && reader.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (reader.hasError())
            return false;
    }
    tablesLoaded = true;
    return true;
}

SpreadsheetReader::SpreadsheetReader() = default;

SpreadsheetReader::~SpreadsheetReader()
{
    close();
}

void SpreadsheetReader::close()
{
    if (m_xls) {
        freexl_close(m_xls);
        m_xls = nullptr;
    }
    m_xlsx.reset();
    m_sheetNames.clear();
    m_format = Format::None;
}

bool SpreadsheetReader::fail(const QString &text)
{
    m_error = text;
    return false;
}

// Forgets the previous file and opens the new one for reading; a missing,
// unreadable or not-a-file path fails with its description.
bool SpreadsheetReader::start(const QString &path, const TextOptions &text, QFile &file)
{
    close();
    m_path = path;
    m_error.clear();
    m_text = text;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return fail(SpreadsheetErrors::missing(path));
    if (!info.isFile())
        return fail(SpreadsheetErrors::corrupt(path));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(SpreadsheetErrors::unreadable(path));
    return true;
}

bool SpreadsheetReader::open(const QString &path, const TextOptions &text)
{
    QFile file;
    if (!start(path, text, file))
        return false;
    const QByteArray head = file.read(8);
    if (head.startsWith(zipMagic)) {
        file.close();
        return openXlsx();
    }
    if (head.startsWith(oleMagic)) {
        if (isEncryptedPackage(file))
            return fail(SpreadsheetErrors::passwordProtected(path));
        file.close();
        return openXls();
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt") {
        m_format = Format::Text;
        m_sheetNames = {QFileInfo(path).fileName()};
        return true;
    }
    return fail(SpreadsheetErrors::corrupt(path));
}

bool SpreadsheetReader::open(const QString &path)
{
    return open(path, TextOptions());
}

bool SpreadsheetReader::openText(const QString &path, const TextOptions &text)
{
    QFile file;
    if (!start(path, text, file))
        return false;
    m_format = Format::Text;
    m_sheetNames = {QFileInfo(path).fileName()};
    return true;
}

bool SpreadsheetReader::openXlsx()
{
    auto x = std::make_unique<Xlsx>(m_path);
    if (!x->zip.open(QuaZip::mdUnzip))
        return fail(SpreadsheetErrors::corrupt(m_path));

    // The package names its workbook part; xl/workbook.xml when it does not.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QByteArray data;
    QHash<QString, Relationship> rels;
    if (x->readPart(QStringLiteral("_rels/.rels"), &data) && parseRelationships(data, &rels)) {
        for (const Relationship &r : std::as_const(rels)) {
            if (r.type.endsWith(u"/officeDocument")) {
                workbookPart = resolvePart(QString(), r.target);
                break;
            }
        }
    }
    if (!x->readPart(workbookPart, &data))
        return fail(SpreadsheetErrors::corrupt(m_path));

    QStringList names;
    QStringList ids;
    {
        QXmlStreamReader reader(data);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"workbookPr") {
                const QStringView v = reader.attributes().value(QLatin1String("date1904"));
                x->date1904 = v == u"1" || v == u"true";
            } else if (reader.name() == u"sheet") {
                const QXmlStreamAttributes a = reader.attributes();
                names.append(a.value(QLatin1String("name")).toString());
                QString id;
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == u"id") // r:id, whatever prefix the file gave it
                        id = attr.value().toString();
                }
                ids.append(id);
            }
        }
        if (reader.hasError() || names.isEmpty())
            return fail(SpreadsheetErrors::corrupt(m_path));
    }

    rels.clear();
    if (!x->readPart(relsOf(workbookPart), &data) || !parseRelationships(data, &rels))
        return fail(SpreadsheetErrors::corrupt(m_path));
    const QString base = folderOf(workbookPart);
    for (const Relationship &r : std::as_const(rels)) {
        if (r.type.endsWith(u"/sharedStrings"))
            x->sharedStringsPart = resolvePart(base, r.target);
        else if (r.type.endsWith(u"/styles"))
            x->stylesPart = resolvePart(base, r.target);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto r = rels.constFind(ids.at(i));
        // Chart sheets and dialog sheets hold no cells; only worksheets are listed.
        if (r == rels.cend() || !r->type.endsWith(u"/worksheet"))
            continue;
        m_sheetNames.append(names.at(i));
        x->sheetParts.append(resolvePart(base, r->target));
    }
    if (m_sheetNames.isEmpty())
        return fail(SpreadsheetErrors::corrupt(m_path));
    m_xlsx = std::move(x);
    m_format = Format::Xlsx;
    return true;
}

bool SpreadsheetReader::openXls()
{
    const QByteArray native = QFile::encodeName(m_path);
    const void *handle = nullptr;
    const int rc = freexl_open(native.constData(), &handle);
    unsigned int password = FREEXL_BIFF_PLAIN;
    if (handle)
        freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password);
    if (rc != FREEXL_OK || password == FREEXL_BIFF_OBFUSCATED) {
        if (handle)
            freexl_close(handle);
        if (password == FREEXL_BIFF_OBFUSCATED)
            return fail(SpreadsheetErrors::passwordProtected(m_path));
        if (rc == FREEXL_FILE_NOT_FOUND)
            return fail(SpreadsheetErrors::unreadable(m_path));
        return fail(SpreadsheetErrors::corrupt(m_path));
    }
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0) {
        freexl_close(handle);
        return fail(SpreadsheetErrors::corrupt(m_path));
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
            freexl_close(handle);
            m_sheetNames.clear();
            return fail(SpreadsheetErrors::corrupt(m_path));
        }
        m_sheetNames.append(QString::fromUtf8(name));
    }
    m_xls = handle;
    m_format = Format::Xls;
    return true;
}

bool SpreadsheetReader::readSheet(const QString &name, Table *table)
{
    const qsizetype index = m_sheetNames.indexOf(name);
    if (index < 0)
        return fail(SpreadsheetErrors::noSheet(name));
    return readSheet(int(index), table);
}

bool SpreadsheetReader::readSheet(int index, Table *table)
{
    *table = Table();
    if (m_format == Format::None)
        return fail(m_error.isEmpty() ? SpreadsheetErrors::missing(m_path) : m_error);
    if (index < 0 || index >= m_sheetNames.size())
        return fail(SpreadsheetErrors::noSheet(QString::number(index + 1)));
    bool ok = false;
    switch (m_format) {
    case Format::Xlsx: ok = readXlsxSheet(index, table); break;
    case Format::Xls: ok = readXlsSheet(index, table); break;
    case Format::Text: ok = readTextFile(table); break;
    case Format::None: break;
    }
    if (!ok)
        *table = Table();
    return ok;
}

namespace {

// What a sheet's cells need from the rest of the workbook.
struct SheetContext {
    const QStringList &sharedStrings;
    const std::vector<bool> &dateStyles;
    bool date1904;
};

enum class ParseResult { Ok, XmlError, Corrupt, NeedsWholeSheet };

constexpr int maxSheetRows = 1048576;

// Reads the rows of a sheet document (or of a slice of it wrapped in the
// sheet's own head and tail) into builder. In a slice, line numbers can only
// come from the rows' r attributes.
ParseResult parseSheetXml(QXmlStreamReader &reader, const SheetContext &ctx, TableBuilder &builder, bool slice)
{
    enum class Kind { Number, Shared, Inline, Text, Boolean, Error, Date };
    Kind kind = Kind::Number;
    int line = -1;
    int col = -1;
    int style = 0;
    QString value;
    bool inSheetData = false;

    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (!inSheetData) {
                if (name == u"sheetData")
                    inSheetData = true;
                continue;
            }
            if (name == u"c") {
                const QXmlStreamAttributes a = reader.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                const int refCol = ref.isEmpty() ? -1 : columnOf(ref);
                col = refCol >= 0 ? refCol : col + 1;
                const QStringView t = a.value(QLatin1String("t"));
                if (t.isEmpty() || t == u"n")
                    kind = Kind::Number;
                else if (t == u"s")
                    kind = Kind::Shared;
                else if (t == u"inlineStr")
                    kind = Kind::Inline;
                else if (t == u"b")
                    kind = Kind::Boolean;
                else if (t == u"e")
                    kind = Kind::Error;
                else if (t == u"d")
                    kind = Kind::Date;
                else
                    kind = Kind::Text; // "str": a formula's text result
                const QStringView s = a.value(QLatin1String("s"));
                style = s.isEmpty() ? 0 : s.toInt();
                value.clear();
            } else if (name == u"v") {
                value = reader.readElementText();
            } else if (name == u"is") {
                value = readRichText(reader);
            } else if (name == u"row") {
                const QStringView r = reader.attributes().value(QLatin1String("r"));
                bool ok = false;
                const int number = r.isEmpty() ? 0 : r.toInt(&ok);
                if (ok && number > maxSheetRows)
                    return ParseResult::Corrupt; // no sheet is that long; it would only fill memory
                if (ok && number > 0)
                    line = number - 1;
                else if (slice)
                    return ParseResult::NeedsWholeSheet;
                else
                    ++line;
                col = -1;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            if (name == u"c") {
                if (value.isEmpty())
                    continue;
                QString text;
                switch (kind) {
                case Kind::Shared: {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    if (!ok || i < 0 || i >= ctx.sharedStrings.size())
                        return ParseResult::Corrupt;
                    text = ctx.sharedStrings.at(i);
                    break;
                }
                case Kind::Number:
                    if (style > 0 && std::size_t(style) < ctx.dateStyles.size() && ctx.dateStyles[std::size_t(style)]) {
                        bool ok = false;
                        const double serial = value.toDouble(&ok);
                        text = ok ? serialDateText(serial, ctx.date1904) : value;
                    } else {
                        text = numberText(value);
                    }
                    break;
                case Kind::Boolean:
                    text = value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
                    break;
                case Kind::Date:
                    text = isoDateText(value);
                    break;
                case Kind::Text:
                    text = decodeEscapes(std::move(value));
                    break;
                case Kind::Inline:
                case Kind::Error:
                    text = std::move(value);
                    break;
                }
                builder.setCell(line, col, std::move(text));
                value = QString();
            } else if (name == u"sheetData") {
                return ParseResult::Ok;
            }
        }
    }
    return reader.hasError() ? ParseResult::XmlError : ParseResult::Ok;
}

// Where the rows of a sheet document lie, so that slices of them can be read
// on several threads. Found by bytes: '<' only ever opens markup in XML, so a
// row start tag in the bytes is a row start tag in the document; anything
// unusual (CDATA, comments) makes a slice ill-formed and the whole sheet is
// then read in one piece.
struct SheetLayout {
    qsizetype bodyStart = -1; // just after the sheetData start tag
    qsizetype bodyEnd = -1;   // at its end tag
    QByteArray rowTag;        // "<row" with the document's prefix, if any
};

bool findLayout(const QByteArray &xml, SheetLayout *layout)
{
    const qsizetype name = xml.indexOf("sheetData");
    if (name < 1)
        return false;
    qsizetype open = name - 1;
    while (open >= 0 && xml.at(open) != '<')
        --open;
    if (open < 0 || name - open > 32)
        return false;
    const QByteArray prefix = xml.mid(open + 1, name - open - 1); // "" or "x:"
    if (!prefix.isEmpty() && !prefix.endsWith(':'))
        return false;
    const qsizetype close = xml.indexOf('>', name);
    if (close < 0 || xml.at(close - 1) == '/')
        return false;
    const QByteArray endTag = "</" + prefix + "sheetData>";
    const qsizetype end = xml.lastIndexOf(endTag);
    if (end < close)
        return false;
    layout->bodyStart = close + 1;
    layout->bodyEnd = end;
    layout->rowTag = "<" + prefix + "row";
    return true;
}

// The first row start tag at or after from, before limit; -1 when none.
qsizetype nextRowStart(const QByteArray &xml, const QByteArray &rowTag, qsizetype from, qsizetype limit)
{
    while (from < limit) {
        const qsizetype at = xml.indexOf(rowTag, from);
        if (at < 0 || at >= limit)
            return -1;
        const char after = at + rowTag.size() < xml.size() ? xml.at(at + rowTag.size()) : '\0';
        if (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n' || after == '\r')
            return at;
        from = at + rowTag.size();
    }
    return -1;
}

// Below this much row data one thread is quicker than several.
constexpr qsizetype minSliceBytes = 2 * 1024 * 1024;

// Serves pieces of memory one after the other without copying them, so that a
// reader takes them in small blocks instead of decoding them all at once.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { qint64 n = 0; for (auto &p : m_pieces) n += p.size(); return n; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_piece < m_pieces.size()) {
            const QByteArrayView piece = m_pieces[m_piece];
            const qint64 n = std::min<qint64>(maxSize - done, piece.size() - m_offset);
            std::memcpy(data + done, piece.data() + m_offset, std::size_t(n));
            done += n;
            m_offset += n;
            if (m_offset >= piece.size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return done > 0 || m_piece < m_pieces.size() ? done : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<QByteArrayView> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_offset = 0;
};

} // namespace

bool SpreadsheetReader::readXlsxSheet(int index, Table *table)
{
    Xlsx &x = *m_xlsx;
    if (!x.loadTables())
        return fail(SpreadsheetErrors::corrupt(m_path));
    QByteArray xml;
    if (!x.readPart(x.sheetParts.at(index), &xml))
        return fail(SpreadsheetErrors::corrupt(m_path));
    const SheetContext ctx{x.sharedStrings, x.dateStyles, x.date1904};

    // Large sheets are cut at row boundaries and read on several threads.
    SheetLayout layout;
    const int threads = std::max(1, QThread::idealThreadCount());
    if (threads > 1 && xml.size() >= 2 * minSliceBytes && findLayout(xml, &layout)) {
        const qsizetype body = layout.bodyEnd - layout.bodyStart;
        const int slices = int(std::min<qsizetype>(threads, std::max<qsizetype>(1, body / minSliceBytes)));
        std::vector<qsizetype> cuts{layout.bodyStart};
        for (int s = 1; s < slices; ++s) {
            const qsizetype at = nextRowStart(xml, layout.rowTag, layout.bodyStart + body * s / slices, layout.bodyEnd);
            if (at > cuts.back())
                cuts.push_back(at);
        }
        cuts.push_back(layout.bodyEnd);
        if (cuts.size() > 2) {
            std::vector<TableBuilder> builders(cuts.size() - 1);
            std::vector<ParseResult> results(cuts.size() - 1, ParseResult::Ok);
            std::vector<std::thread> workers;
            for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
                workers.emplace_back([&, s] {
                    PiecesDevice doc({QByteArrayView(xml.constData(), layout.bodyStart),
                                      QByteArrayView(xml.constData() + cuts[s], cuts[s + 1] - cuts[s]),
                                      QByteArrayView(xml.constData() + layout.bodyEnd, xml.size() - layout.bodyEnd)});
                    QXmlStreamReader reader(&doc);
                    results[s] = parseSheetXml(reader, ctx, builders[s], true);
                });
            }
            for (std::thread &t : workers)
                t.join();
            bool whole = false;
            for (ParseResult r : results) {
                if (r == ParseResult::Corrupt)
                    return fail(SpreadsheetErrors::corrupt(m_path));
                if (r != ParseResult::Ok)
                    whole = true;
            }
            if (!whole) {
                TableBuilder builder;
                for (TableBuilder &b : builders) {
                    if (!builder.append(std::move(b))) {
                        whole = true;
                        break;
                    }
                }
                if (!whole) {
                    builder.finish(table, true);
                    return true;
                }
            }
        }
    }

    TableBuilder builder;
    PiecesDevice doc({QByteArrayView(xml)});
    QXmlStreamReader reader(&doc);
    if (parseSheetXml(reader, ctx, builder, false) != ParseResult::Ok)
        return fail(SpreadsheetErrors::corrupt(m_path));
    builder.finish(table, true);
    return true;
}

bool SpreadsheetReader::readXlsSheet(int index, Table *table)
{
    if (freexl_select_active_worksheet(m_xls, static_cast<unsigned short>(index)) != FREEXL_OK)
        return fail(SpreadsheetErrors::corrupt(m_path));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(m_xls, &rows, &columns) != FREEXL_OK)
        return fail(SpreadsheetErrors::corrupt(m_path));
    TableBuilder builder;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(m_xls, r, c, &cell) != FREEXL_OK)
                return fail(SpreadsheetErrors::corrupt(m_path));
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT: text = QString::number(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = numberText(cell.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: text = QString::fromUtf8(cell.value.text_value); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = isoDateText(QString::fromUtf8(cell.value.text_value)); break;
            default: break;
            }
            builder.setCell(int(r), int(c), std::move(text));
        }
    }
    builder.finish(table, true);
    return true;
}

bool SpreadsheetReader::readTextFile(Table *table)
{
    QFile file(m_path);
    if (!file.exists())
        return fail(SpreadsheetErrors::missing(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(SpreadsheetErrors::unreadable(m_path));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(SpreadsheetErrors::unreadable(m_path));

    // UTF-8 when the bytes are valid UTF-8 (with or without its mark), else
    // the Turkish Windows code page that older programs write.
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError())
        text = Windows1254::decode(bytes);

    const QString &sep = m_text.separator;
    const int maxColumns = m_text.maxColumns;
    TableBuilder builder;
    int line = 0;
    int widest = 0; // cells of the longest line, empty ones included
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        QStringView row = QStringView(text).mid(start, end - start);
        if (row.endsWith(u'\r'))
            row.chop(1);
        int col = 0;
        if (!sep.isEmpty()) {
            qsizetype from = 0;
            qsizetype at;
            while ((maxColumns <= 0 || col + 1 < maxColumns) && (at = row.indexOf(sep, from)) >= 0) {
                builder.setCell(line, col++, row.mid(from, at - from).toString());
                from = at + sep.size();
            }
            row = row.mid(from);
        }
        builder.setCell(line, col, row.toString());
        widest = std::max(widest, col + 1);
        ++line;
        start = next;
    }
    // Every line is a row, even one without a value, up to the last line.
    builder.finish(table, false);
    table->columnCount = std::max(table->columnCount, widest);
    for (QStringList &r : table->rows)
        r.resize(table->columnCount);
    while (table->rows.size() < line)
        table->rows.append(QStringList(table->columnCount));
    return true;
}
