#include "platform/base/Strings.h"

#include "platform/base/Streams.h"

#include <cstring>

namespace {
bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
// Whether b completes the line end that a began (CR LF or LF CR).
bool pairs(char a, char b)
{
    return (a == '\r' && b == '\n') || (a == '\n' && b == '\r');
}
} // namespace

qsizetype TStrings::lineStart(int index) const
{
    if (index < m_cursorLine || m_cursorPos < m_start) {
        m_cursorLine = 0;
        m_cursorPos = m_start;
    }
    const char *data = m_text.constData();
    while (m_cursorLine < index) {
        const auto *end =
            static_cast<const char *>(std::memchr(data + m_cursorPos, '\n', size_t(m_text.size() - m_cursorPos)));
        m_cursorPos = (end - data) + 1;
        ++m_cursorLine;
    }
    return m_cursorPos;
}

QByteArray TStrings::operator[](int index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const qsizetype start = lineStart(index);
    const qsizetype end = m_text.indexOf('\n', start);
    return m_text.sliced(start, end - start);
}

void TStrings::Add(QByteArrayView line)
{
    m_tailOpen = false;
    m_pendingCR = m_pendingLF = false;
    dropConsumed();
    const char *p = line.data();
    const char *end = p + line.size();
    while (true) {
        const char *q = p;
        while (q < end && !isLineEnd(*q))
            ++q;
        m_text.append(p, q - p);
        m_text.append('\n');
        ++m_count;
        if (q == end)
            break;
        p = q + ((q + 1 < end && pairs(q[0], q[1])) ? 2 : 1);
        if (p == end)
            break;
    }
}

void TStrings::Delete(int index)
{
    Q_ASSERT(index >= 0 && index < m_count);
    const qsizetype start = lineStart(index);
    const qsizetype next = m_text.indexOf('\n', start) + 1;
    if (index == 0)
        m_start = next;
    else
        m_text.remove(start, next - start);
    --m_count;
    m_cursorLine = 0;
    m_cursorPos = m_start;
    if (m_count == 0)
        Clear();
}

// Gives back the room of deleted lines once it is at least half the buffer,
// so deleting line after line from the top stays linear.
void TStrings::dropConsumed()
{
    if (m_start > 0 && m_start >= m_text.size() / 2) {
        m_text.remove(0, m_start);
        m_start = 0;
        m_cursorLine = 0;
        m_cursorPos = 0;
    }
}

void TStrings::Clear()
{
    m_text = QByteArray();
    m_start = 0;
    m_count = 0;
    m_cursorLine = 0;
    m_cursorPos = 0;
    m_tailOpen = false;
    m_pendingCR = m_pendingLF = false;
}

QByteArray TStrings::Text() const
{
    QByteArray text;
    text.reserve(Size() + m_count);
    const char *p = m_text.constData() + m_start;
    const char *end = m_text.constData() + m_text.size();
    while (p < end) {
        const auto *q = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        text.append(p, q - p);
        text.append("\r\n", 2);
        p = q + 1;
    }
    return text;
}

void TStrings::SaveToStream(TMemoryStream &stream) const
{
    stream.Write(Text());
}

void TStrings::AppendStream(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    // The second half of a line end split between two calls.
    if (p < end && ((m_pendingCR && *p == '\n') || (m_pendingLF && *p == '\r')))
        ++p;
    m_pendingCR = m_pendingLF = false;
    if (p == end)
        return;
    dropConsumed();
    bool open = m_tailOpen;
    if (open)
        m_text.chop(1); // the last line goes on
    // Copied run by run, each line end becoming one LF; room for every byte
    // and a closing LF, given back below. Each kind of line end is searched
    // for once per stretch, so text of nothing but CRs stays linear.
    const qsizetype at = m_text.size();
    m_text.resize(at + (end - p) + 1);
    char *out = m_text.data() + at;
    const auto find = [end](const char *from, char c) {
        const void *hit = std::memchr(from, c, size_t(end - from));
        return hit ? static_cast<const char *>(hit) : end;
    };
    const char *nextLF = find(p, '\n');
    const char *nextCR = find(p, '\r');
    while (p < end) {
        if (nextLF < p)
            nextLF = find(p, '\n');
        if (nextCR < p)
            nextCR = find(p, '\r');
        const char *q = std::min(nextLF, nextCR);
        if (q > p) {
            std::memcpy(out, p, size_t(q - p));
            out += q - p;
            if (!open) {
                open = true;
                ++m_count;
            }
        }
        if (q == end)
            break;
        const char c = *q;
        p = q + 1;
        if (!open)
            ++m_count; // an empty line
        *out++ = '\n';
        open = false;
        if (p == end) {
            m_pendingCR = c == '\r';
            m_pendingLF = c == '\n';
        } else if (pairs(c, *p)) {
            ++p;
        }
    }
    if (open)
        *out++ = '\n';
    m_text.resize(out - m_text.constData());
    m_tailOpen = open;
}
