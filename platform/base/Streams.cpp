/*
 * Reads and writes at a position kept between 0 and the size, so a write overwrites from there and
 * then grows the buffer.
 */
#include "platform/base/Streams.h"

#include <algorithm>

void TMemoryStream::Write(QByteArrayView data)
{
    const qint64 end = m_position + data.size();
    if (end > m_data.size())
        m_data.resize(end);
    std::copy(data.begin(), data.end(), m_data.begin() + m_position);
    m_position = end;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? m_position : m_data.size();
    // With 10 bytes held, -20 from soEnd gives -10 and lands on 0.
    m_position = std::clamp<qint64>(base + offset, 0, m_data.size());
    return m_position;
}

QByteArray TMemoryStream::ReadToEnd()
{
    QByteArray rest = m_data.mid(m_position);
    m_position = m_data.size();
    return rest;
}
