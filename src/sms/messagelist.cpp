#include "sms/messagelist.h"

#include "core/platform/hugepages.h"
#include "core/text/bytescan.h"

#include "core/net/gatewayprotocol.h"

#include <QStringDecoder>

#include <cstring>

void MessageList::clear()
{
    m_places.clear();
    m_blocks.clear();
    m_used = 0;
    m_kind = 0;
    m_credit = 0;
    m_leftOut = 0;
}

qint64 MessageList::creditOf(qsizetype length)
{
    return qMax<qint64>(1, (length + CreditPartLength - 1) / CreditPartLength);
}

qint16 MessageList::nextKind(qint16 kind, qsizetype length)
{
    const bool isShort = length <= GatewayProtocol::ShortTextLimit;
    if (kind == 1 && isShort)
        return 2;
    if (kind == 0 && !isShort)
        return 1;
    return kind;
}

namespace {
// Appends `text` in UTF-8 at `out`; the bytes written, or -1 when it holds half
// a surrogate pair (which UTF-8 cannot carry). `out` has room for 3 a unit.
qsizetype writeUtf8(QStringView text, char *out)
{
    char *o = out;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char32_t c = *p++;
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            if (!QChar::isHighSurrogate(c) || p == end || !QChar::isLowSurrogate(*p))
                return -1;
            const char32_t u = QChar::surrogateToUcs4(char16_t(c), *p++);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    return o - out;
}
// The UTF-16 units of valid UTF-8: one a character, two for one past U+FFFF.
qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char *p = utf8.data(), *end = p + utf8.size(); p < end;) {
        const char *ascii = ByteScan::firstNonAscii(p, end); // a unit a byte
        units += ascii - p;
        for (p = ascii; p < end && uchar(*p) >= 0x80; ++p)
            units += (uchar(*p) & 0xC0) != 0x80 ? 1 + (uchar(*p) >= 0xF0) : 0;
    }
    return units;
}
} // namespace

bool MessageList::admit(qsizetype numberLength, qsizetype textLength)
{
    if (numberLength > MaxNumberLength || textLength > MaxTextLength) {
        ++m_leftOut;
        return false;
    }
    m_kind = nextKind(m_kind, textLength);
    m_credit += creditOf(textLength);
    return true;
}

void MessageList::reserve(qsizetype n)
{
    m_places.reserve(std::size_t(std::clamp<qsizetype>(n, 0, MostReservedRows)));
    HugePages::advise(m_places.data(), m_places.capacity() * sizeof(Place));
}

char *MessageList::room(qsizetype most)
{
    if (m_blocks.isEmpty() || m_used + most > BlockBytes) {
        // Made whole at once and filled in place, never resized. A list past
        // its first block is a long one: the next blocks take large pages
        // (the first one stays as small as the rows it holds).
        m_blocks.append(QByteArray(BlockBytes, Qt::Uninitialized));
        if (m_blocks.size() > 1)
            HugePages::advise(m_blocks.last().data(), std::size_t(BlockBytes));
        m_used = 0;
    }
    return m_blocks.last().data() + m_used;
}

void MessageList::keep(qsizetype numberBytes, qsizetype textBytes, qsizetype textLength, bool wide)
{
    m_places.push_back({quint32(m_used), quint16(m_blocks.size() - 1), quint16(textBytes), quint16(textLength),
                        quint8(numberBytes), wide});
    m_used += numberBytes + textBytes;
}

bool MessageList::addToSMS(const QString &GsmNo, const QString &Mesaj)
{
    if (!admit(GsmNo.size(), Mesaj.size()))
        return false;
    // The most either form can take: three UTF-8 bytes or two UTF-16 bytes a unit.
    char *out = room(3 * (GsmNo.size() + Mesaj.size()));
    qsizetype numberBytes = writeUtf8(GsmNo, out);
    qsizetype textBytes = numberBytes < 0 ? -1 : writeUtf8(Mesaj, out + numberBytes);
    const bool wide = textBytes < 0;
    if (wide) {
        numberBytes = 2 * GsmNo.size();
        textBytes = 2 * Mesaj.size();
        std::memcpy(out, GsmNo.utf16(), std::size_t(numberBytes));
        std::memcpy(out + numberBytes, Mesaj.utf16(), std::size_t(textBytes));
    }
    keep(numberBytes, textBytes, Mesaj.size(), wide);
    return true;
}

bool MessageList::addUtf8ToSMS(QByteArrayView GsmNo, QByteArrayView Mesaj)
{
    const qsizetype textLength = utf16Length(Mesaj);
    // A number has no more UTF-16 units than bytes: counted only past the bound.
    if (!admit(GsmNo.size() > MaxNumberLength ? utf16Length(GsmNo) : GsmNo.size(), textLength))
        return false;
    char *out = room(GsmNo.size() + Mesaj.size());
    std::memcpy(out, GsmNo.data(), std::size_t(GsmNo.size()));
    std::memcpy(out + GsmNo.size(), Mesaj.data(), std::size_t(Mesaj.size()));
    keep(GsmNo.size(), Mesaj.size(), textLength, false);
    return true;
}

MessageList::Row MessageList::at(qsizetype row) const
{
    const Place &p = m_places.at(std::size_t(row));
    const char *data = m_blocks.at(p.block).constData() + p.offset;
    if (!p.wide) {
        // A text may begin with U+FEFF, which QString::fromUtf8 would take for a mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString number = utf8.decode(QByteArrayView(data, p.numberBytes));
        return {number, utf8.decode(QByteArrayView(data + p.numberBytes, p.textBytes))};
    }
    QString number(p.numberBytes / 2, Qt::Uninitialized);
    QString text(p.textBytes / 2, Qt::Uninitialized);
    std::memcpy(number.data(), data, p.numberBytes);
    std::memcpy(text.data(), data + p.numberBytes, p.textBytes);
    return {number, text};
}

void MessageList::removeAt(qsizetype row)
{
    if (row < 0 || row >= size())
        return;
    // Its characters stay in their block until the list is cleared.
    m_places.erase(m_places.begin() + row);
    m_kind = 0;
    m_credit = 0;
    for (const Place &p : m_places) {
        m_kind = nextKind(m_kind, p.textLength);
        m_credit += creditOf(p.textLength);
    }
}
