#include "biffbook.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace {

enum RecordId : uint16_t {
    Bof = 0x0809,
    Eof = 0x000A,
    Continue = 0x003C,
    FilePass = 0x002F,
    CodePage = 0x0042,
    DateMode = 0x0022,
    Format = 0x041E,
    Xf = 0x00E0,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Label = 0x0204,
    RString = 0x00D6,
    Rk = 0x027E,
    MulRk = 0x00BD,
    Number = 0x0203,
    Formula = 0x0006,
    // The ids of Excel 3 and 4, which older writers still put in later workbooks:
    // the same record.
    Formula3 = 0x0206,
    Formula4 = 0x0406,
    String = 0x0207,
    BoolErr = 0x0205,
};

constexpr uint16_t biff8Version = 0x0600;
constexpr uint16_t biff5Version = 0x0500;
constexpr uint16_t globalsType = 0x0005;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

double leDouble(const uint8_t *p)
{
    uint64_t bits = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double rkValue(uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 code units as UTF-8; a surrogate without its other half is U+FFFD.
std::string utf8(const std::u16string &units)
{
    std::string out;
    out.reserve(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Bytes of the workbook's code page (an Excel 5/95 text) as UTF-8.
std::string fromCodePage(const std::string &codepage, const std::string &bytes)
{
    iconv_t cd = iconv_open("UTF-8", codepage.c_str());
    if (cd == iconv_t(-1))
        cd = iconv_open("UTF-8", "CP1252");
    std::string out(bytes.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1)) {
            // A byte the code page does not define: U+FFFD in its place.
            if (outLeft < 3)
                break;
            std::memcpy(o, "\xEF\xBF\xBD", 3);
            o += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(std::size_t(o - out.data()));
    return out;
}

std::string codePageName(uint16_t codepage)
{
    switch (codepage) {
    case 367: return "ASCII";
    case 1200: return "UTF-16LE";
    case 10000: return "MACINTOSH";
    case 32768: return "MACINTOSH";
    case 32769: return "CP1252";
    default: return "CP" + std::to_string(codepage);
    }
}

// Reads a record's data across its continuations: plain values run on from
// one segment into the next, a text's characters start each new segment
// with their option byte.
class SegmentReader
{
public:
    explicit SegmentReader(const std::vector<BiffBook::Segment> &segments) : m_segments(segments) {}

    bool bytes(void *out, std::size_t n)
    {
        auto *o = static_cast<uint8_t *>(out);
        while (n > 0) {
            if (!ensure())
                return false;
            const std::size_t take = std::min(n, left());
            if (o) {
                std::memcpy(o, here(), take);
                o += take;
            }
            m_offset += take;
            n -= take;
        }
        return true;
    }
    bool skip(std::size_t n) { return bytes(nullptr, n); }
    bool u8(uint8_t *v) { return bytes(v, 1); }
    bool u16(uint16_t *v)
    {
        uint8_t b[2];
        if (!bytes(b, 2))
            return false;
        *v = le16(b);
        return true;
    }
    bool u32(uint32_t *v)
    {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        *v = le32(b);
        return true;
    }

    // count characters, one byte each (highByte false) or two, switching at
    // every new segment as its option byte says.
    bool characters(uint32_t count, bool highByte, std::u16string *out)
    {
        out->reserve(out->size() + count);
        while (count > 0) {
            if (m_offset == size()) {
                if (m_segment + 1 >= m_segments.size())
                    return false;
                ++m_segment;
                m_offset = 0;
                uint8_t option = 0;
                if (!u8(&option))
                    return false;
                highByte = option & 0x01;
            }
            const std::size_t width = highByte ? 2 : 1;
            const std::size_t take = std::min<std::size_t>(count, left() / width);
            if (take == 0)
                return false; // half a character before the segment ends
            const uint8_t *p = here();
            for (std::size_t i = 0; i < take; ++i)
                out->push_back(highByte ? char16_t(le16(p + 2 * i)) : char16_t(p[i]));
            m_offset += take * width;
            count -= uint32_t(take);
        }
        return true;
    }

    // A text of the Excel 97 form after its count: option byte, the counts of
    // rich-text runs and phonetic data it flags, characters, then those.
    bool unicodeString(uint32_t count, std::string *out)
    {
        uint8_t flags = 0;
        uint16_t runs = 0;
        uint32_t extra = 0;
        if (!u8(&flags) || ((flags & 0x08) && !u16(&runs)) || ((flags & 0x04) && !u32(&extra)))
            return false;
        std::u16string units;
        if (!characters(count, flags & 0x01, &units) || !skip(std::size_t(runs) * 4) || !skip(extra))
            return false;
        *out = utf8(units);
        return true;
    }

    bool rawString(uint32_t count, std::string *out)
    {
        out->assign(count, '\0');
        return bytes(out->data(), count);
    }

    // What unicodeString() reads of a text, as far as the record holds it:
    // whole characters up to where it is cut short.
    std::string unicodeStringPresent(uint32_t count)
    {
        uint8_t flags = 0;
        uint16_t runs = 0;
        uint32_t extra = 0;
        if (!u8(&flags) || ((flags & 0x08) && !u16(&runs)) || ((flags & 0x04) && !u32(&extra)))
            return {};
        std::u16string units;
        characters(count, flags & 0x01, &units); // cut short: units holds the characters before
        return utf8(units);
    }

    // The bytes left in the record and its continuations.
    std::size_t remaining() const
    {
        std::size_t n = left();
        for (std::size_t i = m_segment + 1; i < m_segments.size(); ++i)
            n += m_segments[i].size;
        return n;
    }

    bool atEnd()
    {
        while (m_offset == size() && m_segment + 1 < m_segments.size()) {
            ++m_segment;
            m_offset = 0;
        }
        return m_offset == size();
    }

private:
    std::size_t size() const { return m_segments[m_segment].size; }
    std::size_t left() const { return size() - m_offset; }
    const uint8_t *here() const { return m_segments[m_segment].data + m_offset; }
    bool ensure() { return !atEnd(); }

    const std::vector<BiffBook::Segment> &m_segments;
    std::size_t m_segment = 0;
    std::size_t m_offset = 0;
};

// A cell's own text (LABEL, RSTRING, STRING): its count in two bytes, then
// the Excel 97 form, or bytes of the code page in Excel 5/95.
bool cellText(SegmentReader &in, bool biff8, const std::string &codepage, std::string *out)
{
    uint16_t count = 0;
    if (!in.u16(&count))
        return false;
    if (biff8)
        return in.unicodeString(count, out);
    if (!in.rawString(count, out))
        return false;
    *out = fromCodePage(codepage, *out);
    return true;
}

const char *errorText(uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

} // namespace

bool BiffBook::next(std::size_t &pos, Record *record) const
{
    record->segments.clear();
    bool first = true;
    while (pos + 4 <= m_stream.size()) {
        const uint16_t id = le16(m_stream.data() + pos);
        const uint16_t size = le16(m_stream.data() + pos + 2);
        if (!first && id != Continue)
            return true;
        if (pos + 4 + size > m_stream.size())
            return false; // cut off
        if (first)
            record->id = id;
        record->segments.push_back({m_stream.data() + pos + 4, size});
        pos += 4 + std::size_t(size);
        first = false;
    }
    return !first;
}

uint32_t BiffBook::addText(std::string text)
{
    m_texts.push_back(std::move(text));
    return uint32_t(m_texts.size() - 1);
}

BiffBook::Status BiffBook::open(std::vector<uint8_t> stream)
{
    m_stream = std::move(stream);
    std::size_t pos = 0;
    Record r;
    if (!next(pos, &r) || r.id != Bof || r.segments[0].size < 4)
        return Status::Damaged;
    const uint16_t version = le16(r.segments[0].data);
    if ((version != biff8Version && version != biff5Version) || le16(r.segments[0].data + 2) != globalsType)
        return Status::Damaged;
    m_biff8 = version == biff8Version;
    for (;;) {
        if (!next(pos, &r))
            return Status::Damaged;
        if (r.id == Eof)
            break;
        if (!readGlobals(r))
            return m_protected ? Status::Protected : Status::Damaged;
    }
    if (m_sheets.empty())
        return Status::Damaged;
    for (const Sheet &sheet : m_sheets)
        if (sheet.offset >= m_stream.size())
            return Status::Damaged;
    return Status::Ok;
}

bool BiffBook::readGlobals(const Record &r)
{
    SegmentReader in(r.segments);
    switch (r.id) {
    case FilePass:
        m_protected = true;
        return false;
    case CodePage: {
        uint16_t codepage = 0;
        if (!in.u16(&codepage))
            return false;
        m_codepage = codePageName(codepage);
        return true;
    }
    case DateMode: {
        uint16_t mode = 0;
        if (!in.u16(&mode))
            return false;
        m_date1904 = mode == 1;
        return true;
    }
    case Format: {
        // A format only tells how numbers are shown: one whose record is
        // shorter than its count says (written so by some programs) keeps the
        // characters it holds, one without a count is shown as general, one
        // without even its id is passed over. It costs that format at most,
        // never the workbook.
        uint16_t id = 0;
        if (!in.u16(&id))
            return true;
        std::string code;
        if (m_biff8) {
            uint16_t count = 0;
            if (in.u16(&count))
                code = in.unicodeStringPresent(count);
        } else {
            uint8_t count = 0;
            if (in.u8(&count) && in.rawString(uint32_t(std::min<std::size_t>(count, in.remaining())), &code))
                code = fromCodePage(m_codepage, code);
        }
        m_formats.emplace_back(id, std::move(code));
        return true;
    }
    case Xf: {
        uint16_t font = 0, format = 0;
        if (!in.u16(&font) || !in.u16(&format))
            return false;
        m_styleFormats.push_back(format);
        return true;
    }
    case BoundSheet: {
        uint32_t offset = 0;
        uint8_t state = 0, type = 0, count = 0;
        Sheet sheet;
        if (!in.u32(&offset) || !in.u8(&state) || !in.u8(&type) || !in.u8(&count))
            return false;
        if (m_biff8) {
            if (!in.unicodeString(count, &sheet.name))
                return false;
        } else {
            if (!in.rawString(count, &sheet.name))
                return false;
            sheet.name = fromCodePage(m_codepage, sheet.name);
        }
        sheet.offset = offset;
        if (type == 0) // a worksheet; charts and macro sheets hold no cells to take
            m_sheets.push_back(std::move(sheet));
        return true;
    }
    case Sst:
        return m_biff8 && readSharedStrings(r);
    default:
        return true;
    }
}

bool BiffBook::readSharedStrings(const Record &r)
{
    SegmentReader in(r.segments);
    uint32_t total = 0, unique = 0;
    if (!in.u32(&total) || !in.u32(&unique))
        return false;
    std::size_t bytes = 0;
    for (const Segment &s : r.segments)
        bytes += s.size;
    // Every string takes three bytes at least: a count past that is damage.
    if (unique > bytes / 3 + 1)
        return false;
    m_texts.clear();
    m_texts.reserve(unique);
    for (uint32_t i = 0; i < unique; ++i) {
        uint16_t count = 0;
        std::string text;
        if (!in.u16(&count) || !in.unicodeString(count, &text))
            return false;
        m_texts.push_back(std::move(text));
    }
    m_sharedCount = m_texts.size();
    return true;
}

BiffBook::Status BiffBook::readSheet(std::size_t index, std::vector<Cell> *cells)
{
    cells->clear();
    m_texts.resize(m_sharedCount);
    if (index >= m_sheets.size())
        return Status::Damaged;
    std::size_t pos = m_sheets[index].offset;
    Record r;
    if (!next(pos, &r) || r.id != Bof)
        return Status::Damaged;
    int depth = 1; // a chart inside the sheet brings its own BOF and EOF
    Cell pending; // a formula whose text result the next STRING record holds
    while (depth > 0) {
        if (!next(pos, &r))
            return Status::Damaged;
        if (r.id == Bof) {
            ++depth;
        } else if (r.id == Eof) {
            --depth;
        } else if (depth == 1 && !readCell(r, cells, &pending)) {
            return Status::Damaged;
        }
    }
    // Excel writes cells row by row; another writer may not, and one cell
    // written twice keeps its last value.
    std::stable_sort(cells->begin(), cells->end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    auto out = cells->begin();
    for (auto it = cells->begin(); it != cells->end(); ++it) {
        if (out != cells->begin() && (out - 1)->row == it->row && (out - 1)->column == it->column)
            *(out - 1) = *it;
        else
            *out++ = *it;
    }
    cells->erase(out, cells->end());
    return Status::Ok;
}

bool BiffBook::readCell(const Record &r, std::vector<Cell> *cells, Cell *pendingFormula)
{
    SegmentReader in(r.segments);
    Cell cell;
    uint16_t row = 0, column = 0;
    const uint16_t id = r.id == Formula3 || r.id == Formula4 ? uint16_t(Formula) : r.id;
    const bool isCell = id == LabelSst || id == Label || id == RString || id == Rk || id == MulRk || id == Number
                        || id == Formula || id == BoolErr;
    if (r.id == String) {
        cell = *pendingFormula;
        pendingFormula->kind = 0;
        std::string text;
        if (!cellText(in, m_biff8, m_codepage, &text))
            return false;
        if (cell.kind != 't')
            return true; // no formula waits for it
        cell.text = addText(std::move(text));
        if (!m_texts[cell.text].empty())
            cells->push_back(cell);
        return true;
    }
    if (!isCell)
        return true;
    pendingFormula->kind = 0;
    if (!in.u16(&row) || !in.u16(&column))
        return false;
    cell.row = row;
    cell.column = column;
    if (id == MulRk) {
        // Style and number pairs for the columns from the first, then the last column.
        std::size_t bytes = 0;
        for (const Segment &s : r.segments)
            bytes += s.size;
        if (bytes < 6 || (bytes - 6) % 6 != 0)
            return false;
        const std::size_t n = (bytes - 6) / 6;
        for (std::size_t i = 0; i < n; ++i) {
            uint32_t rk = 0;
            if (!in.u16(&cell.xf) || !in.u32(&rk))
                return false;
            cell.kind = 'n';
            cell.number = rkValue(rk);
            cells->push_back(cell);
            ++cell.column;
        }
        uint16_t last = 0;
        return in.u16(&last) && n > 0 && last == column + n - 1;
    }
    if (!in.u16(&cell.xf))
        return false;
    switch (id) {
    case LabelSst: {
        uint32_t index = 0;
        if (!in.u32(&index) || index >= m_sharedCount)
            return false;
        cell.kind = 't';
        cell.text = index;
        break;
    }
    case Label:
    case RString: {
        std::string text;
        if (!cellText(in, m_biff8, m_codepage, &text))
            return false;
        cell.kind = 't';
        cell.text = addText(std::move(text));
        break;
    }
    case Rk: {
        uint32_t rk = 0;
        if (!in.u32(&rk))
            return false;
        cell.kind = 'n';
        cell.number = rkValue(rk);
        break;
    }
    case Number:
    case Formula: {
        uint8_t value[8];
        if (!in.bytes(value, 8))
            return false;
        if (id == Number || le16(value + 6) != 0xFFFF) {
            cell.kind = 'n';
            cell.number = leDouble(value);
            break;
        }
        switch (value[0]) {
        case 0: // a text, in the STRING record that follows
            cell.kind = 't';
            *pendingFormula = cell;
            return true;
        case 1:
            cell.kind = 'b';
            cell.number = value[2] ? 1 : 0;
            break;
        case 2:
            cell.kind = 't';
            cell.text = addText(errorText(value[2]));
            break;
        default: // an empty text
            return true;
        }
        break;
    }
    case BoolErr: {
        uint8_t value = 0, isError = 0;
        if (!in.u8(&value) || !in.u8(&isError))
            return false;
        if (isError) {
            cell.kind = 't';
            cell.text = addText(errorText(value));
        } else {
            cell.kind = 'b';
            cell.number = value ? 1 : 0;
        }
        break;
    }
    default:
        return true;
    }
    if (cell.kind == 't' && m_texts[cell.text].empty())
        return true;
    cells->push_back(cell);
    return true;
}
