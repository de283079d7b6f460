/*
 * Reads one zip entry under limits. XlsxPart inflates it in pieces, counting bytes against a bound
 * and, when a ratio is set, against the compressed bytes read. It keeps its first failure, so
 * every later read returns -1. XlsxPartDevice serves a byte prefix and then the part as a
 * QIODevice, refusing the part as TooLarge once one XML token runs past maxRun. XlsxXmlPart puts a
 * stream reader on such a device, and outcome() prefers the part's failure over the reader's.
 */
#include "core/sheets/xlsxpart.h"

#include "core/sheets/zipreader.h"

#include <cstring>

XlsxPart::~XlsxPart()
{
    // finish() clears m_open only on its success path, so a part that was abandoned or failed
    // midway still has its entry closed here.
    if (m_open)
        m_zip.closeEntry();
}

XlsxPart::Failure XlsxPart::open(const QString &name, qint64 bound)
{
    m_bound = bound;
    m_inflated = 0;
    m_failure = Failure::None;
    if (!m_zip.locate(name, Qt::CaseInsensitive))
        return m_failure = Failure::Corrupt;
    // The entry gives no more than it declares (a lie is found when it is closed).
    if (m_zip.declaredSize() > bound)
        return m_failure = Failure::TooLarge;
    if (!m_zip.openEntry())
        return m_failure = Failure::Corrupt;
    m_open = true;
    return Failure::None;
}

qint64 XlsxPart::read(char *data, qint64 want)
{
    if (m_failure != Failure::None || !m_open)
        return -1;
    m_ticker.tick();
    if (m_ticker.stopped()) {
        m_failure = Failure::Stopped;
        return -1;
    }
    const qint64 n = m_zip.read(data, want);
    if (n < 0) {
        m_failure = Failure::Corrupt;
        return -1;
    }
    m_inflated += n;
    if (m_inflated > m_bound) {
        m_failure = Failure::TooLarge;
        return -1;
    }
    // The max with 1 keeps the test working before any compressed byte is counted. With a ratio of
    // 100 and 1,000 compressed bytes read, more than 100,000 inflated bytes is Corrupt.
    if (m_ratio > 0 && m_inflated > m_ratio * std::max<qint64>(1, m_zip.compressedRead())) {
        m_failure = Failure::Corrupt;
        return -1;
    }
    return n;
}

void XlsxPart::refuse(Failure failure)
{
    if (m_failure == Failure::None)
        m_failure = failure;
}

qint64 XlsxPart::readInto(QByteArray &buffer, qint64 want)
{
    const qsizetype at = buffer.size();
    buffer.resize(at + want);
    const qint64 n = read(buffer.data() + at, want);
    buffer.resize(at + std::max<qint64>(0, n));
    return n;
}

XlsxPart::Failure XlsxPart::finish()
{
    QByteArray rest;
    // The rest is drained in 1 MiB pieces, cleared each time. The bound, the ratio and a stop
    // still apply, and the entry reaches its end before it is closed.
    while (readInto(rest, 1 << 20) > 0)
        rest.clear();
    if (m_failure != Failure::None)
        return m_failure;
    m_open = false;
    return m_zip.closeEntry() ? Failure::None : Failure::Corrupt;
}

XlsxPartDevice::XlsxPartDevice(QByteArray start, XlsxPart &part) : m_start(std::move(start)), m_part(part)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 XlsxPartDevice::readData(char *data, qint64 maxSize)
{
    if (m_ended)
        return -1;
    qint64 n = 0;
    if (m_offset < m_start.size()) {
        n = std::min<qint64>(maxSize, m_start.size() - m_offset);
        std::memcpy(data, m_start.constData() + m_offset, std::size_t(n));
        m_offset += n;
    } else if ((n = m_part.read(data, maxSize)) <= 0) {
        m_ended = true;
        return -1;
    }
    if (!follow(data, n)) {
        m_part.refuse(SpreadsheetReader::Failure::TooLarge);
        m_ended = true;
        return -1;
    }
    return n;
}

bool XlsxPartDevice::follow(const char *data, qint64 n)
{
    const auto ends = [this] {
        m_in = In::Text;
        m_run = 0;
    };
    for (qint64 i = 0; i < n; ++i) {
        const char c = data[i];
        ++m_run;
        switch (m_in) {
        case In::Text:
            if (c == '<') { // whatever comes next, the text before it was a token
                m_in = In::Open;
                m_run = 1;
            }
            break;
        case In::Open:
            m_in = c == '!' ? In::Bang : c == '?' ? In::Pi : In::Tag;
            m_quote = 0;
            m_marks = 0;
            break;
        case In::Bang:
            m_in = c == '-' ? In::Comment : c == '[' ? In::CData : In::Doctype;
            m_marks = -1; // the second '-' of "<!--" ends nothing
            m_depth = 0;
            break;
        // In "<!---->" the three dashes after the one that opens the comment raise the marks from
        // -1 to 2, so the '>' ends it. In "<!-->" the marks reach only 0 and the comment goes on.
        case In::Comment:
        case In::CData:
            if (c == '>' && m_marks >= 2)
                ends();
            else
                m_marks = c == (m_in == In::Comment ? '-' : ']') ? m_marks + 1 : 0;
            break;
        case In::Pi:
            if (c == '>' && m_marks == 1)
                ends();
            else
                m_marks = c == '?' ? 1 : 0;
            break;
        case In::Tag:
        case In::Doctype:
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (m_in == In::Doctype && (c == '[' || c == ']')) {
                // Brackets of a doctype's internal subset keep a '>' inside them from ending it;
                // quoted text is skipped in tags and doctypes alike.
                m_depth += c == '[' ? 1 : -1;
            } else if (c == '>' && m_depth <= 0) {
                ends();
            }
            break;
        }
        // Every character counts toward the current token's run, text included.
        if (m_run > maxRun)
            return false;
    }
    return true;
}

XlsxXmlPart::Failure XlsxXmlPart::open(const QString &name, qint64 bound)
{
    if (const Failure failure = m_part.open(name, bound); failure != Failure::None)
        return failure;
    m_device = std::make_unique<XlsxPartDevice>(QByteArray(), m_part);
    m_reader.setDevice(m_device.get());
    return Failure::None;
}

XlsxXmlPart::Failure XlsxXmlPart::outcome() const
{
    // Checked first so that the part's own reason, such as TooLarge or Stopped, is reported
    // instead of the reader's Corrupt.
    if (m_part.failure() != Failure::None)
        return m_part.failure();
    return m_reader.hasError() ? Failure::Corrupt : Failure::None;
}
