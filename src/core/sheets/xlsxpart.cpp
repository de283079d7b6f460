#include "core/sheets/xlsxpart.h"

#include "core/sheets/zipreader.h"

#include <cstring>

XlsxTicker::XlsxTicker(std::function<void()> yield) : m_yield(std::move(yield))
{
    m_since.start();
}

void XlsxTicker::tick()
{
    if (!m_yield || m_since.elapsed() < 40)
        return;
    m_yield();
    m_since.restart();
}

XlsxPart::~XlsxPart()
{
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
    const qsizetype lt = QByteArrayView(data, n).lastIndexOf('<');
    m_run = lt >= 0 ? n - lt - 1 : m_run + n;
    if (m_run > maxRun) {
        m_part.refuse(SpreadsheetReader::Failure::TooLarge);
        m_ended = true;
        return -1;
    }
    return n;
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
    if (m_part.failure() != Failure::None)
        return m_part.failure();
    return m_reader.hasError() ? Failure::Corrupt : Failure::None;
}
